/*
 * Implements the typed array methods that edit in place (fill, copyWithin, reverse), search
 * (indexOf, includes) or make text. Each entry point goes through withThisTypedArray with a
 * generic lambda, so the templates above are compiled per element type and work on a typed view.
 * The editing methods return the this object, which lets scripts chain calls. Relative positions
 * are brought within the array before they touch memory, by clamped for the edits and by
 * searchStart for the searches.
 */
#include "typedarraymethods.h"

#include <QScriptContext>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "typedarray.h"
#include "typedarrayelement.h"

namespace {

// A relative index: counted from the end when negative, within 0 … length.
quint32 clamped(qint64 k, quint32 length)
{
    // For length 10, 15 becomes 10, -3 becomes 7 and -20 becomes 0. The sum is signed 64-bit, so a
    // large negative k does not wrap.
    if (k >= 0)
        return quint32(qMin<qint64>(k, length));
    return quint32(qMax<qint64>(length + k, 0));
}

// The end argument of fill and copyWithin; absent or undefined means the
// length.
template <typename Convert>
quint32 endOf(QScriptContext* context, quint32 length, Convert convert)
{
    const QScriptValue end = context->argument(2);
    // Only undefined stands for the length; null is converted like other values and gives 0, hence
    // an empty range.
    if (context->argumentCount() < 3 || end.isUndefined())
        return length;
    return clamped(convert(end), length);
}

template <typename T>
QScriptValue fillOf(QScriptContext* context, TypedArray<T>* view)
{
    const quint32 length = view->length;
    // Returns before the arguments are converted, so a valueOf on them does not run for an empty
    // array.
    if (length == 0)
        return context->thisObject();
    // Converted once for the whole range. The write pointer is asked for last, after the
    // conversions, since these can run script code.
    const T value = TypedArrayElement<T>::fromScriptOrZero(context->argument(0));
    const auto index = [](const QScriptValue& v) { return qint64(ElementNarrowing::trunc32(v.toNumber())); };
    const quint32 start = context->argumentCount() < 2 ? 0 : clamped(index(context->argument(1)), length);
    const quint32 end = endOf(context, length, index);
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
    // ToInt32 wraps instead of saturating: 4294967297 counts as 1.
    const auto index = [](const QScriptValue& v) { return qint64(v.toInt32()); };
    const quint32 to = clamped(index(context->argument(0)), length);
    const quint32 from = clamped(index(context->argument(1)), length);
    const quint32 final = endOf(context, length, index);
    if (final > from) {
        // Limited by the source range and by the room after the target. On [1,2,3,4,5],
        // copyWithin(0, 3) has from 3 and final 5, so it moves 2 elements and gives [4,5,3,4,5].
        const quint32 count = qMin(final - from, length - to);
        char* elements = view->writableElements();
        // The ranges may overlap, which memcpy does not allow: copyWithin(1, 0) on [1,2,3,4,5]
        // must give [1,1,2,3,4].
        std::memmove(elements + size_t(to) * sizeof(T), elements + size_t(from) * sizeof(T), size_t(count) * sizeof(T));
    }
    return context->thisObject();
}

// Elements move as their bytes, so a NaN keeps its payload.
template <typename T>
QScriptValue reverseOf(QScriptContext* context, TypedArray<T>* view)
{
    // Also keeps length - 1 from wrapping for an empty array. With 5 elements the pairs 0-4 and
    // 1-3 are swapped and the middle one stays.
    if (view->length > 1) {
        char* elements = view->writableElements();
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
    // For length 10, -2.5 gives 7.5 and so 7, where truncating first would give 8.
    if (n < 0)
        return n + length > 0 ? quint32(n + length) : 0;
    // Handled before the cast, as converting a double outside the range of quint32 is undefined in
    // C++; infinity ends here too.
    if (n > length)
        return length;
    // NaN fails each of the comparisons and starts the search at 0.
    return n >= 0 ? quint32(n) : 0;
}

// The index of the first match, or -1.
template <typename T>
qint64 search(QScriptContext* context, TypedArray<T>* view)
{
    T wanted;
    // A value that fromScript turns down cannot equal an element, so the search ends without
    // reading any.
    if (!TypedArrayElement<T>::fromScript(context->argument(0), wanted))
        return -1;
    const char* elements = view->elements();
    for (quint32 i = searchStart(context, view->length); i < view->length; ++i) {
        // Compared as T after conversion, so in the floating-point types 0 matches -0, while NaN
        // matches nothing.
        if (TypedArray<T>::load(elements, i) == wanted)
            return i;
    }
    return -1;
}

template <typename T>
QScriptValue textOf(TypedArray<T>* view)
{
    QStringList texts;
    texts.reserve(int(qMin<quint32>(view->length, ArrayBuffer::maxByteLength)));
    const char* elements = view->elements();
    for (quint32 i = 0; i < view->length; ++i)
        texts.append(TypedArrayElement<T>::toText(TypedArray<T>::load(elements, i)));
    // An empty array gives the empty string, and a single element its text without a comma.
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
    // The index goes out as a double, which holds every quint32 index and -1 exactly.
    return withThisTypedArray(context, QScriptValue(-1),
                              [&](auto* view) { return QScriptValue(double(search(context, view))); });
}

QScriptValue TypedArrayMethods::includes(QScriptContext* context, QScriptEngine*)
{
    // Shares search with indexOf, so the start index and equality follow the same rules.
    return withThisTypedArray(context, QScriptValue(false),
                              [&](auto* view) { return QScriptValue(search(context, view) >= 0); });
}

QScriptValue TypedArrayMethods::toString(QScriptContext* context, QScriptEngine*)
{
    return withThisTypedArray(context, undefinedValue(), [](auto* view) { return textOf(view); });
}
