/*
 * Fixes the shared 64-bit wrapper template to qulonglong and gives its conversions to and from
 * script values names of their own.
 */
#ifndef BIGUINTWRAPPER_H
#define BIGUINTWRAPPER_H

#include "bigintegerwrapper.h"

// The unsigned 64-bit script type "BigUint".
class BigUintWrapper : public BigIntegerWrapper<qulonglong>
{
public:
    static QScriptValue newBigUint(QScriptEngine* engine, const qulonglong& value) { return newValue(engine, value); }
    static bool toUint64(const QScriptValue& value, qulonglong& out) { return toValue(value, out); }
};

#endif
