/*
 * Adds two static helpers with type-specific names to the signed instance of the template; both
 * forward straight to the inherited functions.
 */
#ifndef BIGINTWRAPPER_H
#define BIGINTWRAPPER_H

#include "bigintegerwrapper.h"

// The signed 64-bit script type "BigInt".
class BigIntWrapper : public BigIntegerWrapper<qlonglong>
{
public:
    static QScriptValue newBigInt(QScriptEngine* engine, const qlonglong& value) { return newValue(engine, value); }
    static bool toInt64(const QScriptValue& value, qlonglong& out) { return toValue(value, out); }
};

#endif
