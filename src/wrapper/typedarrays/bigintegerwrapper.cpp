/*
 * Converts between script values and native 64-bit integers and sets up the script type for them.
 * registerWrapper() builds the global function, its prototype and its constants; newValue() makes
 * objects that find their prototype through that global, registering the type first if it is
 * absent. Reading goes through toValue(), which tries stored 64-bit variants before text, numbers
 * and other variants. The engine's own conversions, toScriptValue() and fromScriptValue(), rest on
 * the same two paths.
 */
#include "bigintegerwrapper.h"

#include <QMetaType>
#include <QVariant>
#include <cmath>
#include <limits>
#include <type_traits>

#include "bigintegermethods.h"
#include "funcwrapper.h"

namespace {

// Both powers are exact as doubles, while 2^63 - 1 and 2^64 - 1 are not, so the upper range checks
// compare with >= against the power.
constexpr double kTwoTo63 = 9223372036854775808.0;
constexpr double kTwoTo64 = 18446744073709551616.0;

// The nearest integer of a number, halves away from zero. NaN gives 0 and
// numbers beyond the range its nearer end; below -2^63 an unsigned value
// takes the bits of -2^63, as the negative numbers above it do.
template <typename V>
V fromNumber(double x)
{
    if (std::isnan(x))
        return 0;
    const double r = std::round(x);
    if constexpr (std::is_signed_v<V>) {
        if (r < -kTwoTo63)
            return std::numeric_limits<V>::min();
        if (r >= kTwoTo63)
            return std::numeric_limits<V>::max();
        return V(r);
    } else {
        if (r >= kTwoTo64)
            return std::numeric_limits<V>::max();
        if (r >= kTwoTo63)
            return V(r);
        // Casting a negative double straight to an unsigned type is undefined, so it goes through
        // qint64: -1 becomes 2^64 - 1. Values from 2^63 up do not fit qint64 and were cast
        // directly above.
        return V(qint64(r < -kTwoTo63 ? -kTwoTo63 : r));
    }
}

template <typename V>
bool fromText(const QString& text, V& out)
{
    QString digits = text.trimmed();
    if (digits.endsWith(QLatin1Char('n')))
        digits.chop(1);
    bool ok = false;
    // Base 10 is fixed, so "0x10" is refused and "010" is ten. Text out of range, such as
    // "9223372036854775808" for a BigInt, clears ok and leaves out untouched, whereas a number
    // that large is clamped.
    const V value = std::is_signed_v<V> ? V(digits.toLongLong(&ok, 10)) : V(digits.toULongLong(&ok, 10));
    if (ok)
        out = value;
    return ok;
}

template <typename V>
bool fromVariant(const QVariant& variant, V& out)
{
    const int type = variant.userType();
    // Floating-point variants take the same rounding and clamping as script numbers; the other
    // types are left to QVariant's own conversion, which may fail.
    if (type == QMetaType::Double || type == QMetaType::Float) {
        out = fromNumber<V>(variant.toDouble());
        return true;
    }
    bool ok = false;
    const V value = std::is_signed_v<V> ? V(variant.toLongLong(&ok)) : V(variant.toULongLong(&ok));
    if (ok)
        out = value;
    return ok;
}

template <typename V>
QScriptValue newVariantOf(QScriptEngine* engine, V value)
{
    return engine->newVariant(QVariant::fromValue(value));
}

} // namespace

template <typename V>
QString BigIntegerWrapper<V>::typeName()
{
    return std::is_signed_v<V> ? QStringLiteral("BigInt") : QStringLiteral("BigUint");
}

template <typename V>
bool BigIntegerWrapper<V>::holds(const QScriptValue& value)
{
    // The match is exact: a BigUint object does not hold a qlonglong, although toValue() can read
    // it as one.
    return value.data().toVariant().userType() == qMetaTypeId<V>();
}

template <typename V>
void BigIntegerWrapper<V>::registerWrapper(QScriptEngine* engine)
{
    // The type name joins Qt's meta-types once per process, as an alias.
    static const int typeId = QMetaType::registerNormalizedTypedef(
        QMetaObject::normalizedType(typeName().toLatin1().constData()), qMetaTypeId<V>());
    Q_UNUSED(typeId)

    QScriptValue global = engine->globalObject();
    QScriptValue constructor = engine->newFunction(newInstance, 0);
    const QByteArray name = typeName().toLatin1();
    // The global has to exist before the constants below are made, since newValue() looks it up by
    // name and would start registering again without it.
    FuncWrapper::createFunc(constructor, global, name.constData(), true, 1);
    qScriptRegisterMetaType<V>(engine, toScriptValue, fromScriptValue);

    QScriptValue prototype = engine->newObject();
    // Must also precede the constants: newValue() takes the prototype from the constructor, and
    // values made earlier would miss these methods.
    fixPrototype(engine, constructor, prototype);
    prototype.setProperty(QStringLiteral("constructor"), constructor, FuncWrapper::s_const);
    BigIntegerMethods<V>::install(engine, constructor, prototype);

    constructor.setProperty(QStringLiteral("ZERO"), newValue(engine, 0), FuncWrapper::s_hiddenConst);
    constructor.setProperty(QStringLiteral("ONE"), newValue(engine, 1), FuncWrapper::s_hiddenConst);
    constructor.setProperty(QStringLiteral("MIN"), newValue(engine, std::numeric_limits<V>::min()),
                            FuncWrapper::s_hiddenConst);
    constructor.setProperty(QStringLiteral("MAX"), newValue(engine, std::numeric_limits<V>::max()),
                            FuncWrapper::s_hiddenConst);
    constructor.setProperty(QStringLiteral("BITS"), 64, FuncWrapper::s_hiddenConst);
    constructor.setProperty(QStringLiteral("BYTES"), 8, FuncWrapper::s_hiddenConst);
}

// The engine makes every native function with an undeletable "prototype"
// whose flags a later setProperty cannot change, so a script could replace
// it and every value of the type would lose its methods. An accessor put
// over it answers the prototype and drops an assignment, as a read-only
// property does.
template <typename V>
void BigIntegerWrapper<V>::fixPrototype(QScriptEngine* engine, QScriptValue& constructor, const QScriptValue& prototype)
{
    QScriptValue accessor = engine->newFunction(heldPrototype);
    accessor.setData(prototype);
    constructor.setProperty(QStringLiteral("prototype"), accessor,
                            QScriptValue::PropertyGetter | QScriptValue::PropertySetter | FuncWrapper::s_const);
}

template <typename V>
QScriptValue BigIntegerWrapper<V>::heldPrototype(QScriptContext* context, QScriptEngine*)
{
    // The callee is the accessor function, whose data fixPrototype() set. The same function serves
    // as getter and setter, and a value being assigned is not read.
    return context->callee().data();
}

template <typename V>
QScriptValue BigIntegerWrapper<V>::newValue(QScriptEngine* engine, const V& value)
{
    const QScriptValue global = engine->globalObject();
    QScriptValue constructor = global.property(typeName());
    if (!constructor.isFunction()) {
        registerWrapper(engine);
        constructor = global.property(typeName());
    }
    // The object is always fresh, unlike in toScriptValue(), so a method's result does not
    // overwrite its this-object.
    QScriptValue object = engine->newObject();
    object.setData(newVariantOf(engine, value));
    object.setPrototype(constructor.property(QStringLiteral("prototype")));
    return object;
}

template <typename V>
bool BigIntegerWrapper<V>::toValue(const QScriptValue& value, V& out)
{
    // Only internal data and variants can hold a 64-bit variant; converting
    // any other object would build a variant map for nothing.
    const QScriptValue data = value.data();
    QVariant variant;
    if (data.isValid())
        variant = data.toVariant();
    else if (value.isVariant())
        variant = value.toVariant();
    const int type = variant.userType();
    if (type == QMetaType::ULongLong) {
        // Either 64-bit type is accepted for either V and the bits are kept: a BigUint of 2^64 - 1
        // read as a BigInt gives -1.
        out = V(variant.toULongLong());
        return true;
    }
    if (type == QMetaType::LongLong) {
        out = V(variant.toLongLong());
        return true;
    }
    if (value.isString())
        return fromText(value.toString(), out);
    if (value.isNumber()) {
        out = fromNumber<V>(value.toNumber());
        return true;
    }
    // Reached by variants of other types, such as a plain int. Booleans, undefined and ordinary
    // objects without suitable data fall through to false.
    if (value.isVariant())
        return fromVariant(value.toVariant(), out);
    return false;
}

template <typename V>
QScriptValue BigIntegerWrapper<V>::toScriptValue(QScriptEngine* engine, const V& value)
{
    QScriptContext* context = engine->currentContext();
    QScriptValue self = context ? context->thisObject() : QScriptValue();
    // When the running native call has a this-object that already holds a V, the result is stored
    // into that object and the same object is returned, so its identity is kept; otherwise a new
    // value is made.
    if (self.isObject() && holds(self)) {
        self.setData(newVariantOf(engine, value));
        return self;
    }
    return newValue(engine, value);
}

template <typename V>
void BigIntegerWrapper<V>::fromScriptValue(const QScriptValue& value, V& out)
{
    // Unlike toValue(), this writes out even on failure, so a value that cannot be read arrives as
    // 0 and not as what the caller had there.
    V read = 0;
    toValue(value, read);
    out = read;
}

template <typename V>
QScriptValue BigIntegerWrapper<V>::newInstance(QScriptContext* context, QScriptEngine* engine)
{
    // Values are made by a plain call; using "new" raises a TypeError. No argument, or one that
    // cannot be read, gives 0.
    if (context->isCalledAsConstructor())
        return context->throwError(QScriptContext::TypeError, typeName() + QStringLiteral(" is not a constructor"));
    V value = 0;
    if (context->argumentCount() > 0)
        toValue(context->argument(0), value);
    return newValue(engine, value);
}

template class BigIntegerWrapper<qlonglong>;
template class BigIntegerWrapper<qulonglong>;
