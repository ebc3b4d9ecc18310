#ifndef TYPEDARRAYELEMENT_H
#define TYPEDARRAYELEMENT_H

#include <QScriptEngine>
#include <QScriptValue>
#include <QString>
#include <cmath>
#include <type_traits>

#include "bigintwrapper.h"
#include "biguintwrapper.h"
#include "typedarraytypes.h"

// Script numbers into integer elements: the integer part modulo 2^64, of
// which each type keeps its low bits, so every integer type wraps as the
// script conversions to integers do. NaN and the infinities give 0.
namespace ElementNarrowing {

inline quint64 wrapped(double x)
{
    if (x > -9223372036854775808.0 && x < 9223372036854775808.0)
        return quint64(qint64(x));
    if (!std::isfinite(x))
        return 0;
    // A number this large has no fraction; the remainder keeps its sign.
    const double low = std::fmod(x, 18446744073709551616.0);
    return low < 0 ? quint64(0) - quint64(-low) : quint64(low);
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
        else
            return T(ElementNarrowing::wrapped(x));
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
