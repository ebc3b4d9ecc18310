#ifndef BIGINTEGERWRAPPER_H
#define BIGINTEGERWRAPPER_H

#include <QScriptContext>
#include <QScriptEngine>
#include <QScriptValue>

// A 64-bit integer type for scripts, V being qlonglong (BigInt) or
// qulonglong (BigUint): a global function that makes values, their
// prototype of arithmetic, and the engine's conversion of native V values.
// A value is a plain object whose internal data is a variant holding a V.
template <typename V>
class BigIntegerWrapper
{
public:
    BigIntegerWrapper() = delete;

    static void registerWrapper(QScriptEngine* engine);
    // Installs the type into the engine first when its global is missing.
    static QScriptValue newValue(QScriptEngine* engine, const V& value);
    // Reads BigInt and BigUint objects, variants, numbers and decimal text
    // with an optional trailing "n"; leaves out alone and fails otherwise.
    static bool toValue(const QScriptValue& value, V& out);
    static QScriptValue toScriptValue(QScriptEngine* engine, const V& value);
    static void fromScriptValue(const QScriptValue& value, V& out);
    static QScriptValue newInstance(QScriptContext* context, QScriptEngine* engine);

    // Whether the value's internal data holds a V.
    static bool holds(const QScriptValue& value);
    static QString typeName();

private:
    static void fixPrototype(QScriptEngine* engine, QScriptValue& constructor, const QScriptValue& prototype);
    static QScriptValue heldPrototype(QScriptContext* context, QScriptEngine* engine);
};

extern template class BigIntegerWrapper<qlonglong>;
extern template class BigIntegerWrapper<qulonglong>;

#endif
