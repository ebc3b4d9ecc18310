/*
 * Implements the script methods of the 64-bit integer types as native function templates,
 * instantiated per value type and operation. A call reads the this-object and the argument through
 * BigIntegerWrapper, computes on plain C++ integers and wraps an integer result with newValue(),
 * so operands are not modified. install() ties the functions to their script names in one table,
 * whose first entries also go on the constructor.
 */
#include "bigintegermethods.h"

#include <QScriptContext>
#include <QScriptEngine>
#include <QVariant>
#include <iterator>
#include <type_traits>

#include "bigintegerwrapper.h"
#include "funcwrapper.h"

namespace {

enum class Op { Add, Sub, Mul, Div, Mod, Shl, Shr, And, Or, Xor, Not };
enum class Cmp { Eq, Ne, Lt, Gt, Le, Ge };

constexpr quint32 kDefaultRadix = 10;
constexpr quint32 kShiftMask = 63;

template <typename V>
V thisValue(QScriptContext* context)
{
    V a = 0;
    BigIntegerWrapper<V>::fromScriptValue(context->thisObject(), a);
    return a;
}

// Starts from 0 because toValue() leaves its output alone on failure: a missing and an unreadable
// argument both count as 0. Callers that must tell a missing one apart check argumentCount()
// themselves.
template <typename V>
V argumentValue(QScriptContext* context)
{
    V b = 0;
    if (context->argumentCount() > 0)
        BigIntegerWrapper<V>::toValue(context->argument(0), b);
    return b;
}

// Arithmetic runs on the unsigned bits, so every overflow wraps.
template <typename V>
V shifted(V a, quint64 count, bool left)
{
    // Shifting a 64-bit value by 64 or more is undefined in C++, so the count is masked first: 64
    // shifts by 0, 65 by 1, and a BigInt count of -1, whose bits are all set, by 63.
    const quint64 n = count & kShiftMask;
    if (left)
        return V(quint64(a) << n);
    // Shifts in V itself and not in quint64, so a BigInt keeps its sign: -8 shifted right by 1
    // gives -4.
    return V(a >> n);
}

template <typename V, Op op>
QScriptValue divided(QScriptContext* context, QScriptEngine* engine, V a, V b)
{
    const QString what = op == Op::Div ? QStringLiteral(" division by zero") : QStringLiteral(" modulo by zero");
    if (b == 0)
        return context->throwError(QScriptContext::RangeError, BigIntegerWrapper<V>::typeName() + what);
    // -2^63 / -1 has no signed result; it wraps like the other operations
    // instead of trapping.
    if constexpr (std::is_signed_v<V>) {
        if (b == -1)
            return BigIntegerWrapper<V>::newValue(engine, op == Op::Div ? V(0 - quint64(a)) : V(0));
    }
    // C++ division truncates toward zero and the remainder takes the sign of a: -7 by 2 gives -3
    // and -1.
    return BigIntegerWrapper<V>::newValue(engine, op == Op::Div ? V(a / b) : V(a % b));
}

// The bit operations come first because they also answer without an argument: b is then 0, so
// "and" gives 0 while "or" and "xor" give a copy of a. "not" inverts its argument when one is
// given, else the this-object.
template <typename V, Op op>
QScriptValue arithmetic(QScriptContext* context, QScriptEngine* engine)
{
    const V a = thisValue<V>(context);
    const bool given = context->argumentCount() > 0;
    const V b = argumentValue<V>(context);
    const quint64 ua = quint64(a);
    const quint64 ub = quint64(b);
    switch (op) {
    case Op::And:
        return BigIntegerWrapper<V>::newValue(engine, V(ua & ub));
    case Op::Or:
        return BigIntegerWrapper<V>::newValue(engine, V(ua | ub));
    case Op::Xor:
        return BigIntegerWrapper<V>::newValue(engine, V(ua ^ ub));
    case Op::Not:
        return BigIntegerWrapper<V>::newValue(engine, V(~(given ? ub : ua)));
    default:
        break;
    }
    // The remaining operations need a second operand; without one the this-object itself is
    // returned, not a new value. This also keeps div and mod without an argument from raising the
    // division by zero error.
    if (!given)
        return context->thisObject();
    switch (op) {
    case Op::Add:
        return BigIntegerWrapper<V>::newValue(engine, V(ua + ub));
    case Op::Sub:
        return BigIntegerWrapper<V>::newValue(engine, V(ua - ub));
    case Op::Mul:
        return BigIntegerWrapper<V>::newValue(engine, V(ua * ub));
    case Op::Shl:
    case Op::Shr:
        return BigIntegerWrapper<V>::newValue(engine, shifted(a, ub, op == Op::Shl));
    default:
        return divided<V, op>(context, engine, a, b);
    }
}

// Both sides are compared as V, so the order is signed for BigInt and unsigned for BigUint.
// Without an argument the result is the this-object and not a boolean.
template <typename V, Cmp cmp>
QScriptValue compared(QScriptContext* context, QScriptEngine*)
{
    if (context->argumentCount() == 0)
        return context->thisObject();
    const V a = thisValue<V>(context);
    const V b = argumentValue<V>(context);
    switch (cmp) {
    case Cmp::Eq:
        return QScriptValue(a == b);
    case Cmp::Ne:
        return QScriptValue(a != b);
    case Cmp::Lt:
        return QScriptValue(a < b);
    case Cmp::Gt:
        return QScriptValue(a > b);
    case Cmp::Le:
        return QScriptValue(a <= b);
    case Cmp::Ge:
        break;
    }
    return QScriptValue(a >= b);
}

// Radix 10 keeps the sign of a BigInt; every other radix shows the bits.
template <typename V>
QScriptValue text(QScriptContext* context, QScriptEngine*)
{
    const V a = thisValue<V>(context);
    quint32 radix = context->argumentCount() > 0 ? context->argument(0).toUInt32() : kDefaultRadix;
    // toUInt32() gives 0 for text that is no number, so such a radix ends up as 10 too. The bounds
    // 2 and 36 are those QString::number() accepts.
    if (radix < 2 || radix > 36)
        radix = kDefaultRadix;
    if (radix == kDefaultRadix)
        return QScriptValue(QString::number(a));
    // The cast shows the two's complement bits: a BigInt of -1 in radix 16 gives sixteen "f"
    // digits.
    return QScriptValue(QString::number(quint64(a), int(radix)));
}

// A number where the double holds the value exactly, else decimal text, so
// JSON keeps every digit.
template <typename V>
QScriptValue plainValue(QScriptContext* context, QScriptEngine*)
{
    const V a = thisValue<V>(context);
    const double d = double(a);
    constexpr double limit = std::is_signed_v<V> ? 9223372036854775808.0 : 18446744073709551616.0;
    // The range test must come before the cast back to V, which is undefined for a double outside
    // V. The largest BigInt, 2^63 - 1, rounds up to 2^63 as a double, fails here and is returned
    // as text.
    const bool inRange = d < limit && (std::is_signed_v<V> ? d >= -limit : true);
    // The round trip detects lost digits: 9007199254740993 (2^53 + 1) becomes 9007199254740992 as
    // a double, so it is returned as text.
    if (inRange && V(d) == a)
        return QScriptValue(d);
    return QScriptValue(QString::number(a));
}

template <typename V>
QScriptValue variant(QScriptContext* context, QScriptEngine* engine)
{
    return engine->newVariant(QVariant::fromValue(thisValue<V>(context)));
}

// With no argument: whether this type is W; with one: whether the
// argument's internal data holds a W.
template <typename V, typename W>
QScriptValue isType(QScriptContext* context, QScriptEngine*)
{
    if (context->argumentCount() == 0)
        return QScriptValue(std::is_same_v<V, W>);
    return QScriptValue(BigIntegerWrapper<W>::holds(context->argument(0)));
}

struct Method
{
    const char* name;
    QScriptEngine::FunctionSignature function;
    int length;
};

// The number of leading entries in the table of install() that also go on the constructor; the
// type tests must stay first there.
constexpr int kTypeTests = 2;

} // namespace

template <typename V>
void BigIntegerMethods<V>::install(QScriptEngine* engine, QScriptValue& constructor, QScriptValue& prototype)
{
    static const Method methods[] = {
        {"isBigUint", isType<V, qulonglong>, 1},
        {"isBigInt", isType<V, qlonglong>, 1},
        {"toString", text<V>, 1},
        {"toVariant", variant<V>, 0},
        {"valueOf", plainValue<V>, 0},
        {"toJSON", plainValue<V>, 0},
        {"add", arithmetic<V, Op::Add>, 1},
        {"div", arithmetic<V, Op::Div>, 1},
        {"mod", arithmetic<V, Op::Mod>, 1},
        {"mul", arithmetic<V, Op::Mul>, 1},
        {"sub", arithmetic<V, Op::Sub>, 1},
        {"shl", arithmetic<V, Op::Shl>, 1},
        {"shr", arithmetic<V, Op::Shr>, 1},
        {"eq", compared<V, Cmp::Eq>, 1},
        {"ge", compared<V, Cmp::Ge>, 1},
        {"gt", compared<V, Cmp::Gt>, 1},
        {"le", compared<V, Cmp::Le>, 1},
        {"lt", compared<V, Cmp::Lt>, 1},
        {"ne", compared<V, Cmp::Ne>, 1},
        {"and", arithmetic<V, Op::And>, 1},
        {"not", arithmetic<V, Op::Not>, 1},
        {"or", arithmetic<V, Op::Or>, 1},
        {"xor", arithmetic<V, Op::Xor>, 1},
    };
    for (int i = 0; i < kTypeTests; ++i)
        FuncWrapper::createFunc(engine, constructor, methods[i].name, methods[i].function, methods[i].length, true);
    for (const Method& method : methods)
        FuncWrapper::createFunc(engine, prototype, method.name, method.function, method.length, true);
}

// The member definitions are visible in this source only, and the header declares these two
// instances extern; another V would need its own line here.
template class BigIntegerMethods<qlonglong>;
template class BigIntegerMethods<qulonglong>;
