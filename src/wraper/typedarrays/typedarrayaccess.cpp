/*
 * Reads, writes and copies typed array elements for the prototype methods get, set, subarray and
 * slice. Each entry point hands a generic lambda to withThisTypedArray, which calls it with the
 * view of the matching element type; other this-objects give undefined. set() converts values
 * through elementOf(), while subarray() and slice() work out a Range and build their result with
 * the global constructor of the same name as the source's.
 */
#include "typedarrayaccess.h"

#include <QScriptContext>
#include <QScriptEngine>
#include <type_traits>

#include "typedarray.h"
#include "typedarrayelement.h"

using TypedArrayNames::resolved;

namespace {

// A number from a value given to set(): a number, numeric text with blanks
// around it, or a variant that converts.
bool numberOf(const QScriptValue& value, double& x)
{
    if (value.isNumber()) {
        x = value.toNumber();
        return true;
    }
    // Booleans, null, undefined and plain objects match neither branch and leave ok false, so they
    // are refused rather than converted as ToNumber would. The text ' 12 ' gives 12, '12px' is
    // refused.
    bool ok = false;
    if (value.isString())
        x = value.toString().trimmed().toDouble(&ok);
    else if (value.isVariant())
        x = value.toVariant().toDouble(&ok);
    return ok;
}

// A 64-bit view reads its own type first and then takes the other type's
// bits, so -1 fills a BigUint64Array element with ones.
template <typename T>
bool elementOf(const QScriptValue& value, T& out)
{
    if constexpr (TypedArrayElement<T>::isBig) {
        using Other = std::conditional_t<std::is_signed_v<T>, quint64, qint64>;
        if (TypedArrayElement<T>::fromScript(value, out))
            return true;
        Other other = 0;
        if (!TypedArrayElement<Other>::fromScript(value, other))
            return false;
        // The cast keeps the 64 bits: a quint64 of 18446744073709551615 becomes the qint64 -1.
        out = T(other);
        return true;
    } else {
        double x = 0;
        if (!numberOf(value, x))
            return false;
        // Values out of range are narrowed, not refused: 300 stored in a qint8 gives 44.
        out = TypedArrayElement<T>::narrow(x);
        return true;
    }
}

// set(array, start) and set(start, array) both take start from the number.
quint32 copyStart(QScriptContext* context)
{
    if (context->argumentCount() == 1)
        return 0;
    const QScriptValue first = context->argument(0);
    // toUInt32() turns a start of -1 into 4294967295, which lies past the view's end, so nothing
    // is copied and set() still answers true.
    return first.isNumber() ? first.toUInt32() : context->argument(1).toUInt32();
}

// Copies until the source or the view ends; surplus numbers are dropped without an error. With 4
// elements and start 3, a source of three numbers writes just its first.
template <typename T>
QScriptValue copyArray(QScriptContext* context, TypedArray<T>* view, const QScriptValue& source, quint32 start)
{
    const quint32 count = resolved(source, QStringLiteral("length")).toUInt32();
    // The sum is taken in 64 bits, since start + j could wrap in 32 bits and land at the front of
    // the view.
    for (quint32 j = 0; j < count && quint64(start) + j < view->length; ++j) {
        T element;
        // A hole in the source is refused like any other value that is no number. Elements already
        // written stay: [1, 'x', 3] stores 1 and then throws for idx[1].
        if (!elementOf(source.property(j, QScriptValue::ResolvePrototype), element))
            return context->throwError(QStringLiteral("idx[%1]: expect number").arg(j));
        view->setAt(start + j, element);
    }
    return QScriptValue(true);
}

// Refusals answer false, or undefined on the 64-bit types.
template <typename T>
QScriptValue setOn(QScriptContext* context, TypedArray<T>* view)
{
    const QScriptValue refused = TypedArrayElement<T>::isBig ? undefinedValue() : QScriptValue(false);
    const int count = context->argumentCount();
    // The 64-bit types need two arguments even for an array, so set([1]) copies on an Int8Array
    // but is refused on a BigInt64Array.
    if (count == 0 || (TypedArrayElement<T>::isBig && count < 2))
        return refused;
    const QScriptValue first = context->argument(0);
    const QScriptValue second = context->argument(1);
    // Arrays are looked for in both positions before the first argument is taken as an index.
    if (first.isArray())
        return copyArray(context, view, first, copyStart(context));
    if (second.isArray())
        return copyArray(context, view, second, copyStart(context));
    const quint32 index = first.toUInt32();
    T element;
    // The range is checked before the value is converted, and element is written to the view only
    // after elementOf() has filled it.
    if (count < 2 || index >= view->length || !elementOf(second, element))
        return refused;
    view->setAt(index, element);
    return QScriptValue(true);
}

template <typename T>
QScriptValue getFrom(QScriptContext* context, QScriptEngine* engine, TypedArray<T>* view)
{
    // A missing index reads as 0, so get() gives the first element, while -1 becomes 4294967295
    // and gives undefined.
    const quint32 index = context->argument(0).toUInt32();
    if (index >= view->length)
        return undefinedValue();
    return TypedArrayElement<T>::toScript(engine, view->at(index));
}

// A span in elements, not bytes, that may reach past the end of the view.
struct Range
{
    quint32 begin;
    quint32 count;
};

// Neither bound is clamped to the view, nor counted from its end.
Range rangeOf(QScriptContext* context, quint32 length)
{
    const quint32 begin = context->argument(0).toUInt32();
    const quint32 end = context->argumentCount() >= 2 ? context->argument(1).toUInt32() : length;
    // An end at or before begin gives a count of 0 rather than a wrapped difference. On 4
    // elements, (1) gives {1, 3}, (3, 1) gives {3, 0} and (2, 10) gives {2, 8}.
    return {begin, end > begin ? end - begin : 0};
}

QString constructorNameOf(const QScriptValue& object)
{
    return resolved(resolved(object, QStringLiteral("constructor")), TypedArrayNames::constructorName()).toString();
}

template <typename T>
QScriptValue subarrayOf(QScriptContext* context, QScriptEngine* engine, TypedArray<T>* view, const QString& name)
{
    const Range range = rangeOf(context, view->length);
    // Counted in bytes from the start of the buffer: a 4-byte type at byteOffset 8 with begin 2
    // gives 16.
    const quint64 offset = view->byteOffset + quint64(range.begin) * sizeof(T);
    // An offset past 2^32 would wrap back into the buffer and view the
    // wrong elements; it is refused as any offset past the buffer is.
    if (offset > view->buffer->byteLength())
        return context->throwError(TypedArrayNames::offsetError(name));
    QScriptValue constructor = resolved(engine->globalObject(), name);
    if (!constructor.isFunction())
        return undefinedValue();
    // QScriptValue has no 64-bit integer constructor, so the offset travels as a double.
    return constructor.construct(
        QScriptValueList{view->bufferValue, QScriptValue(double(offset)), QScriptValue(range.count)});
}

template <typename T>
QScriptValue sliceOf(QScriptContext* context, QScriptEngine* engine, TypedArray<T>* view, const QString& name)
{
    const Range range = rangeOf(context, view->length);
    QScriptValue constructor = resolved(engine->globalObject(), name);
    if (!constructor.isFunction())
        return undefinedValue();
    // The copy gets the full count even past the end: slice(2, 10) on 4 elements has 8, two copied
    // and six zero.
    const QScriptValue copy = constructor.construct(QScriptValueList{QScriptValue(range.count)});
    // A script may have replaced the global constructor, so the result need not be a typed array
    // of T.
    auto* target = viewBehind<T>(copy);
    if (!target)
        return undefinedValue();
    // The new buffer is zero already where the source has no elements.
    const quint32 available = range.begin < view->length ? qMin(range.count, view->length - range.begin) : 0;
    // The target's own length is a limit too, as the constructor that was called may have made a
    // shorter array.
    const size_t bytes = size_t(qMin(available, target->length)) * sizeof(T);
    if (bytes > 0)
        std::memcpy(target->writableElements(), view->elements() + size_t(range.begin) * sizeof(T), bytes);
    return copy;
}

} // namespace

QScriptValue TypedArrayMethods::get(QScriptContext* context, QScriptEngine* engine)
{
    return withThisTypedArray(context, undefinedValue(), [&](auto* view) { return getFrom(context, engine, view); });
}

QScriptValue TypedArrayMethods::set(QScriptContext* context, QScriptEngine*)
{
    return withThisTypedArray(context, undefinedValue(), [&](auto* view) { return setOn(context, view); });
}

QScriptValue TypedArrayMethods::subarray(QScriptContext* context, QScriptEngine* engine)
{
    // Read from the this-object before its type is known; for an object that is no typed array the
    // name goes unused.
    const QString name = constructorNameOf(context->thisObject());
    return withThisTypedArray(context, undefinedValue(),
                              [&](auto* view) { return subarrayOf(context, engine, view, name); });
}

QScriptValue TypedArrayMethods::slice(QScriptContext* context, QScriptEngine* engine)
{
    const QString name = constructorNameOf(context->thisObject());
    return withThisTypedArray(context, undefinedValue(), [&](auto* view) { return sliceOf(context, engine, view, name); });
}
