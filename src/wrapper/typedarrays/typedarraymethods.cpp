/*
 * Carries out the typed array methods that take no callback. Each entry point at the end gives
 * withThisTypedArray a generic lambda, instantiated per element type, and the answer for a this
 * that is no typed array; the templates above do the work on the view. They convert the script
 * arguments first, which can run a valueOf, and fetch the element pointer only afterwards, so no
 * pointer is held while script code runs. Bounds are brought within the length before the loops
 * start, which then index without further checks.
 */
#include "typedarraymethods.h"

#include <QScriptContext>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "typedarray.h"
#include "typedarrayelement.h"
#include "typedarrayindex.h"

namespace {

template <typename T>
QScriptValue fillOf(QScriptContext* context, TypedArray<T>* view)
{
    const quint32 length = view->length;
    // An empty array returns before any argument is converted, so a valueOf among them does not
    // run.
    if (length == 0)
        return context->thisObject();
    const T value = TypedArrayElement<T>::fromScriptOrZero(context->argument(0));
    // On ten elements fill(7, -3, -1) gives start 7 and end 9, so indices 7 and 8 are written.
    const quint32 start = context->argumentCount() < 2 ? 0 : TypedArrayIndex::relative(context->argument(1), length);
    const quint32 end = TypedArrayIndex::relativeEnd(context, 2, length);
    // An empty or reversed range writes nothing and does not ask for writable bytes.
    if (start < end) {
        char* elements = view->writableElements();
        for (quint32 i = start; i < end; ++i)
            TypedArray<T>::store(elements, i, value);
    }
    return context->thisObject();
}

template <typename T>
QScriptValue copyWithinOf(QScriptContext* context, TypedArray<T>* view)
{
    const quint32 length = view->length;
    if (length == 0)
        return context->thisObject();
    const quint32 to = TypedArrayIndex::relative(context->argument(0), length);
    const quint32 from = TypedArrayIndex::relative(context->argument(1), length);
    const quint32 final = TypedArrayIndex::relativeEnd(context, 2, length);
    if (final > from) {
        // The space after the target limits the count: on ten elements copyWithin(7, 2, 8) takes
        // min(6, 3) = 3, moving elements 2 to 4 onto 7 to 9. As to is at most length, the
        // subtraction cannot wrap.
        const quint32 count = qMin(final - from, length - to);
        char* elements = view->writableElements();
        std::memmove(elements + size_t(to) * sizeof(T), elements + size_t(from) * sizeof(T), size_t(count) * sizeof(T));
    }
    return context->thisObject();
}

// Elements move as their bytes, so a NaN keeps its payload.
template <typename T>
QScriptValue reverseOf(QScriptContext* context, TypedArray<T>* view)
{
    // For an empty array length - 1 would wrap round to the largest quint32.
    if (view->length > 1) {
        char* elements = view->writableElements();
        // Five elements swap as 0 with 4 and 1 with 3; the middle one stays.
        for (quint32 i = 0, j = view->length - 1; i < j; ++i, --j) {
            char* low = elements + size_t(i) * sizeof(T);
            std::swap_ranges(low, low + sizeof(T), elements + size_t(j) * sizeof(T));
        }
    }
    return context->thisObject();
}

// A negative start counts from the end before it is truncated.
quint32 searchStart(QScriptContext* context, quint32 length)
{
    if (context->argumentCount() < 2)
        return 0;
    const double n = context->argument(1).toNumber();
    // With ten elements -2.5 becomes 7.5 and so 7, where truncating first would give 8; -20 ends
    // at 0.
    if (n < 0)
        return n + length > 0 ? quint32(n + length) : 0;
    // A start past the end, infinity included, becomes the length, at which the search loop ends
    // at once.
    if (n > length)
        return length;
    // NaN fails all the comparisons and becomes 0, as casting it to an integer is undefined.
    return n >= 0 ? quint32(n) : 0;
}

// The result is a qint64 so that it holds every quint32 index as well as -1.
template <typename T, typename Matches>
qint64 firstIndex(const TypedArray<T>* view, quint32 start, Matches matches)
{
    const char* elements = view->elements();
    for (quint32 i = start; i < view->length; ++i) {
        if (matches(TypedArray<T>::load(elements, i)))
            return i;
    }
    return -1;
}

// What a 64-bit array is searched for: a BigInt or BigUint object, or a
// whole number within the element's range, never text.
template <typename T>
bool bigWanted(const QScriptValue& value, T& wanted)
{
    if (value.isNumber()) {
        const double x = value.toNumber();
        const double low = std::is_signed_v<T> ? -9223372036854775808.0 : 0;
        // The upper bound is exclusive: low + 2^64 is 2^63 for signed elements and 2^64 for
        // unsigned ones, both exact as doubles. NaN fails the comparison with its own truncation,
        // and the infinities fail the range.
        if (x != std::trunc(x) || x < low || x >= low + 18446744073709551616.0)
            return false;
    } else if (!value.isObject()) {
        return false;
    }
    return TypedArrayElement<T>::fromScript(value, wanted);
}

// The index of the first element equal to the value, or -1. The value is
// not converted: only a number finds a number, so "42" finds nothing.
// NaN is found only where findsNaN, as includes does.
template <typename T>
qint64 search(QScriptContext* context, TypedArray<T>* view, bool findsNaN)
{
    const QScriptValue value = context->argument(0);
    const quint32 start = searchStart(context, view->length);
    if constexpr (TypedArrayElement<T>::isBig) {
        T wanted;
        if (!bigWanted(value, wanted))
            return -1;
        return firstIndex(view, start, [wanted](T element) { return element == wanted; });
    } else {
        if (!value.isNumber())
            return -1;
        const double x = value.toNumber();
        // NaN equals nothing, itself included, so it needs a test of its own.
        if (std::isnan(x))
            return findsNaN ? firstIndex(view, start, [](T element) { return std::isnan(double(element)); }) : -1;
        // The element is widened rather than the value narrowed: 300 finds nothing among 8-bit
        // elements instead of matching 44.
        return firstIndex(view, start, [x](T element) { return double(element) == x; });
    }
}

template <typename T>
QScriptValue textOf(TypedArray<T>* view)
{
    QStringList texts;
    // The cap limits only the space reserved; the loop still visits every element.
    texts.reserve(int(qMin<quint32>(view->length, ArrayBuffer::maxByteLength)));
    const char* elements = view->elements();
    for (quint32 i = 0; i < view->length; ++i)
        texts.append(TypedArrayElement<T>::toText(TypedArray<T>::load(elements, i)));
    return QScriptValue(texts.join(QLatin1Char(',')));
}

} // namespace

QScriptValue TypedArrayMethods::fill(QScriptContext* context, QScriptEngine*)
{
    return withThisTypedArray(context, undefinedValue(), [&](auto* view) { return fillOf(context, view); });
}

QScriptValue TypedArrayMethods::copyWithin(QScriptContext* context, QScriptEngine*)
{
    return withThisTypedArray(context, undefinedValue(), [&](auto* view) { return copyWithinOf(context, view); });
}

QScriptValue TypedArrayMethods::reverse(QScriptContext* context, QScriptEngine*)
{
    return withThisTypedArray(context, undefinedValue(), [&](auto* view) { return reverseOf(context, view); });
}

QScriptValue TypedArrayMethods::indexOf(QScriptContext* context, QScriptEngine*)
{
    // A double holds every quint32 index exactly, which an int would not.
    return withThisTypedArray(context, QScriptValue(-1),
                              [&](auto* view) { return QScriptValue(double(search(context, view, false))); });
}

QScriptValue TypedArrayMethods::includes(QScriptContext* context, QScriptEngine*)
{
    // Index 0 is a find too, hence the comparison with 0 rather than a test for non-zero.
    return withThisTypedArray(context, QScriptValue(false),
                              [&](auto* view) { return QScriptValue(search(context, view, true) >= 0); });
}

QScriptValue TypedArrayMethods::toString(QScriptContext* context, QScriptEngine*)
{
    return withThisTypedArray(context, undefinedValue(), [](auto* view) { return textOf(view); });
}
