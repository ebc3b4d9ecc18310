#ifndef TYPEDARRAYELEMENT_H
#define TYPEDARRAYELEMENT_H

#include <QScriptEngine>
#include <QScriptValue>
#include <QString>
#include <limits>
#include <type_traits>

#include "bigintwrapper.h"
#include "biguintwrapper.h"
#include "typedarraytypes.h"

// Script numbers truncated toward zero into signed integers. A number whose
// integer part leaves the range (NaN and the infinities too) gives the
// range's smallest value, whose low bits the narrower elements then take.
namespace ElementNarrowing {

inline qint32 trunc32(double x)
{
    return x > -2147483649.0 && x < 2147483648.0 ? qint32(x) : std::numeric_limits<qint32>::min();
}

inline qint64 trunc64(double x)
{
    return x >= -9223372036854775808.0 && x < 9223372036854775808.0 ? qint64(x)
                                                                     : std::numeric_limits<qint64>::min();
}

// Numbers from 2^63 up to 2^64 keep their value; the rest take the bits of
// trunc64, and 2^64 and above give 0.
inline quint64 toUint64(double x)
{
    if (x >= 9223372036854775808.0)
        return x < 18446744073709551616.0 ? quint64(x) : 0;
    return quint64(trunc64(x));
}

} // namespace ElementNarrowing

// What an element type T is to scripts: its size, its constructor's name,
// and the conversions between script values and stored elements.
template <typename T>
struct TypedArrayElement
{
    static constexpr bool isFloat = std::is_floating_point_v<T>;
    static constexpr bool isBig = sizeof(T) == 8 && !isFloat;

    static const char* name() { return kTypedArrayNames[kElementIndex<T>]; }

    // A number into an element: the store of copies made from numbers.
    static T narrow(double x)
    {
        if constexpr (isFloat)
            return T(x);
        else if constexpr (std::is_same_v<T, quint64>)
            return ElementNarrowing::toUint64(x);
        else if constexpr (sizeof(T) == 8 || std::is_same_v<T, quint32>)
            return T(ElementNarrowing::trunc64(x));
        else
            return T(ElementNarrowing::trunc32(x));
    }

    // A script value into an element: numbers by ToNumber, the 64-bit
    // types exactly, without a double in between. False when a 64-bit
    // value cannot be read.
    static bool fromScript(const QScriptValue& value, T& out)
    {
        if constexpr (std::is_same_v<T, qint64>) {
            return BigIntWrapper::toInt64(value, out);
        } else if constexpr (std::is_same_v<T, quint64>) {
            return BigUintWrapper::toUint64(value, out);
        } else {
            out = narrow(value.toNumber());
            return true;
        }
    }

    // As fromScript, with 0 for a value that cannot be read.
    static T fromScriptOrZero(const QScriptValue& value)
    {
        T out = 0;
        fromScript(value, out);
        return out;
    }

    static QScriptValue toScript(QScriptEngine* engine, T value)
    {
        if constexpr (std::is_same_v<T, qint64>)
            return BigIntWrapper::newBigInt(engine, value);
        else if constexpr (std::is_same_v<T, quint64>)
            return BigUintWrapper::newBigUint(engine, value);
        else
            return QScriptValue(qsreal(value));
    }

    // Decimal digits for integers; six significant digits for floats.
    static QString toText(T value)
    {
        constexpr int precision = 6;
        if constexpr (isFloat)
            return QString::number(double(value), 'g', precision);
        else if constexpr (std::is_signed_v<T>)
            return QString::number(qint64(value));
        else
            return QString::number(quint64(value));
    }
};

#endif
