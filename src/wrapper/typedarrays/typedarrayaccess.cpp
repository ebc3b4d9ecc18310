#include "typedarrayaccess.h"

#include <QByteArray>
#include <QScriptContext>
#include <QScriptEngine>
#include <cstring>
#include <type_traits>

#include "typedarray.h"
#include "typedarrayelement.h"
#include "typedarrayindex.h"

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
        out = T(other);
        return true;
    } else {
        double x = 0;
        if (!numberOf(value, x))
            return false;
        out = TypedArrayElement<T>::narrow(x);
        return true;
    }
}

// set(source, start) and set(start, source) both take start from the
// number; 0 when the source comes alone.
double copyStart(QScriptContext* context)
{
    if (context->argumentCount() == 1)
        return 0;
    const QScriptValue first = context->argument(0);
    return TypedArrayIndex::integer(first.isNumber() ? first : context->argument(1));
}

template <typename T>
QScriptValue copyArray(QScriptContext* context, TypedArray<T>* view, const QScriptValue& source, quint32 start,
                       quint32 count)
{
    for (quint32 j = 0; j < count; ++j) {
        T element;
        if (!elementOf(source.property(j, QScriptValue::ResolvePrototype), element))
            return context->throwError(QStringLiteral("idx[%1]: expect number").arg(j));
        view->setAt(start + j, element);
    }
    return QScriptValue(true);
}

// An element of another type as a number would store it; between the two
// 64-bit types by its bits.
template <typename T, typename S>
T convertedElement(S element)
{
    if constexpr (TypedArrayElement<T>::isBig && TypedArrayElement<S>::isBig)
        return T(element);
    else
        return TypedArrayElement<T>::narrow(double(element));
}

template <typename T, typename S>
void copyElements(TypedArray<T>* target, quint32 start, const TypedArray<S>* source)
{
    // The target is made writable first: that may move the bytes of a
    // source that views the same buffer.
    char* elements = target->writableElements();
    const size_t bytes = size_t(source->length) * sizeof(S);
    if constexpr (std::is_same_v<T, S>) {
        std::memmove(elements + size_t(start) * sizeof(T), source->elements(), bytes);
    } else {
        // A copy of the source's bytes, which the writes may overlap.
        const QByteArray from(source->elements(), int(bytes));
        for (quint32 i = 0; i < source->length; ++i)
            TypedArray<T>::store(elements, start + i, convertedElement<T>(TypedArray<S>::load(from.constData(), i)));
    }
}

// A copy that would not fit is refused before anything is written.
template <typename T>
bool fits(const TypedArray<T>* view, double start, quint32 count)
{
    return TypedArrayIndex::within(start, double(view->length) - count);
}

template <typename T>
QScriptValue fitRefusal(QScriptContext* context)
{
    return context->throwError(QScriptContext::RangeError,
                               TypedArrayNames::fitError(QLatin1String(TypedArrayElement<T>::name())));
}

// What set() copies from, a script array or a typed array, first or beside
// a start; invalid for the index form. A typed source's view is found once.
template <typename T>
QScriptValue copyFromSource(QScriptContext* context, TypedArray<T>* view)
{
    auto copyTyped = [&](auto* from) {
        const double start = copyStart(context);
        if (!fits(view, start, from->length))
            return fitRefusal<T>(context);
        copyElements(view, quint32(start), from);
        return QScriptValue(true);
    };
    for (int i = 0; i < qMin(context->argumentCount(), 2); ++i) {
        const QScriptValue argument = context->argument(i);
        if (argument.isArray()) {
            const quint32 count = resolved(argument, QStringLiteral("length")).toUInt32();
            const double start = copyStart(context);
            if (!fits(view, start, count))
                return fitRefusal<T>(context);
            return copyArray(context, view, argument, quint32(start), count);
        }
        QObject* native = argument.isObject() ? typedArrayNative(argument) : nullptr;
        const QScriptValue copied =
            native ? runOnFirstView(native, QScriptValue(), copyTyped, TypedArrayElementTypes()) : QScriptValue();
        if (copied.isValid())
            return copied;
    }
    return QScriptValue();
}

// The index form's refusals answer false, or undefined on the 64-bit types.
template <typename T>
QScriptValue setOn(QScriptContext* context, TypedArray<T>* view)
{
    const QScriptValue copied = copyFromSource(context, view);
    if (copied.isValid())
        return copied;
    const QScriptValue refused = TypedArrayElement<T>::isBig ? undefinedValue() : QScriptValue(false);
    const quint32 index = context->argument(0).toUInt32();
    T element;
    if (context->argumentCount() < 2 || index >= view->length || !elementOf(context->argument(1), element))
        return refused;
    view->setAt(index, element);
    return QScriptValue(true);
}

template <typename T>
QScriptValue getFrom(QScriptContext* context, QScriptEngine* engine, TypedArray<T>* view)
{
    const quint32 index = context->argument(0).toUInt32();
    if (index >= view->length)
        return undefinedValue();
    return TypedArrayElement<T>::toScript(engine, view->at(index));
}

struct Range
{
    quint32 begin;
    quint32 count;
};

// Negative bounds count from the end, and both are clamped to the view.
Range rangeOf(QScriptContext* context, quint32 length)
{
    const quint32 begin = TypedArrayIndex::relative(context->argument(0), length);
    const quint32 end = TypedArrayIndex::relativeEnd(context, 1, length);
    return {begin, end > begin ? end - begin : 0};
}

QString constructorNameOf(const QScriptValue& object)
{
    return resolved(resolved(object, QStringLiteral("constructor")), TypedArrayNames::constructorName()).toString();
}

template <typename T>
QScriptValue subarrayOf(QScriptEngine* engine, TypedArray<T>* view, const QString& name, const Range& range)
{
    QScriptValue constructor = resolved(engine->globalObject(), name);
    if (!constructor.isFunction())
        return undefinedValue();
    const double offset = view->byteOffset + double(range.begin) * sizeof(T);
    return constructor.construct(QScriptValueList{view->bufferValue, QScriptValue(offset), QScriptValue(range.count)});
}

template <typename T>
QScriptValue sliceOf(QScriptEngine* engine, TypedArray<T>* view, const QString& name, const Range& range)
{
    QScriptValue constructor = resolved(engine->globalObject(), name);
    if (!constructor.isFunction())
        return undefinedValue();
    const QScriptValue copy = constructor.construct(QScriptValueList{QScriptValue(range.count)});
    auto* target = viewBehind<T>(copy);
    if (!target)
        return undefinedValue();
    const size_t bytes = size_t(qMin(range.count, target->length)) * sizeof(T);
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
    const QString name = constructorNameOf(context->thisObject());
    return withThisTypedArray(context, undefinedValue(), [&](auto* view) {
        return subarrayOf(engine, view, name, rangeOf(context, view->length));
    });
}

QScriptValue TypedArrayMethods::slice(QScriptContext* context, QScriptEngine* engine)
{
    const QString name = constructorNameOf(context->thisObject());
    return withThisTypedArray(context, undefinedValue(), [&](auto* view) {
        return sliceOf(engine, view, name, rangeOf(context, view->length));
    });
}
