/*
 * Runs map, filter, reduce and reduceRight over a typed array by calling the script callback from
 * native code, one element at a time. An element is read just before its own call, so a callback
 * sees what earlier ones wrote into the array. The loops check for an uncaught exception after
 * each call and return undefined with the exception still pending. map and filter put their
 * results in a new array of the source's element type, which map creates before the first callback
 * and filter after the last.
 */
#include "typedarraytransform.h"

#include <QScriptContext>
#include <QScriptEngine>
#include <QVector>
#include <cstring>

#include "typedarray.h"
#include "typedarrayconstructor.h"
#include "typedarrayelement.h"

namespace {

// Argument 0 when it is a function, else the error thrown for it.
bool takeCallback(QScriptContext* context, const QString& method, QScriptValue& callback)
{
    // With no arguments this is undefined, which fails the test below like any other value that is
    // not a function. The parameter then carries the error, and the callers return it as their
    // result.
    callback = context->argument(0);
    if (callback.isFunction())
        return true;
    callback = context->throwError(method + QStringLiteral(": callback is not a function"));
    return false;
}

QScriptValue callbackThis(QScriptContext* context, QScriptEngine* engine)
{
    // Goes by the argument count, so an undefined passed explicitly is handed on as it is;
    // QScriptValue::call itself uses the global object for a this that is no object.
    return context->argumentCount() >= 2 ? context->argument(1) : engine->globalObject();
}

template <typename T>
QScriptValue mapOf(QScriptContext* context, QScriptEngine* engine, TypedArray<T>* source)
{
    QScriptValue callback;
    if (!takeCallback(context, QStringLiteral("map"), callback))
        return callback;
    const QScriptValue thisValue = callbackThis(context, engine);
    const QScriptValue made = constructByName(engine, QLatin1String(TypedArrayElement<T>::name()), source->length);
    // A bare pointer to the view behind made; holding made through the loop keeps the script
    // object alive while callbacks run and the collector may start.
    TypedArray<T>* result = viewBehind<T>(made);
    if (!result)
        return context->throwError(QStringLiteral("map: failed to create result array"));
    // One list serves the whole loop: slots 0 and 1 are set anew for each element, and the last
    // one stays as callbackArguments filled it.
    QScriptValueList arguments = callbackArguments(context, 3);
    for (quint32 i = 0; i < source->length; ++i) {
        arguments[0] = TypedArrayElement<T>::toScript(engine, source->at(i));
        arguments[1] = QScriptValue(i);
        const QScriptValue mapped = callback.call(thisValue, arguments);
        const T value = TypedArrayElement<T>::fromScriptOrZero(mapped);
        // Guards the write in case the constructed array is shorter than the source.
        if (i < result->length)
            result->setAt(i, value);
        // Checked after the conversion on purpose: fromScriptOrZero may run the result's valueOf,
        // so this catches a throw from there as well as from the callback. The value stored
        // meanwhile does no harm, as the result is dropped.
        if (engine->hasUncaughtException())
            return undefinedValue();
    }
    return made;
}

// The callbacks choose by index first; the result, made once at its final
// length, then takes the kept elements' bits as they are by then.
template <typename T>
QScriptValue filterOf(QScriptContext* context, QScriptEngine* engine, TypedArray<T>* source)
{
    QScriptValue callback;
    if (!takeCallback(context, QStringLiteral("filter"), callback))
        return callback;
    const QScriptValue thisValue = callbackThis(context, engine);
    QScriptValueList arguments = callbackArguments(context, 3);
    // Holds indices, not values. For [5,8,3,9] and a test for more than 4 it becomes [0,1,3]; if
    // the last callback then sets element 0 to 1, the result is [1,8,9], and the new value is not
    // tested again.
    QVector<quint32> kept;
    for (quint32 i = 0; i < source->length; ++i) {
        arguments[0] = TypedArrayElement<T>::toScript(engine, source->at(i));
        arguments[1] = QScriptValue(i);
        if (callback.call(thisValue, arguments).toBool())
            kept.append(i);
        if (engine->hasUncaughtException())
            return undefinedValue();
    }
    const QScriptValue made = constructByName(engine, QLatin1String(TypedArrayElement<T>::name()), quint32(kept.size()));
    TypedArray<T>* result = viewBehind<T>(made);
    if (!result)
        return context->throwError(QStringLiteral("filter: failed to create result array"));
    const quint32 count = qMin(quint32(kept.size()), result->length);
    char* target = result->writableElements();
    const char* elements = source->elements();
    // Bytes are copied without passing through script values, so a NaN keeps its payload and wide
    // integers lose nothing.
    for (quint32 k = 0; k < count; ++k)
        std::memcpy(target + size_t(k) * sizeof(T), elements + size_t(kept[int(k)]) * sizeof(T), sizeof(T));
    return made;
}

template <typename T>
QScriptValue reduceOf(QScriptContext* context, QScriptEngine* engine, TypedArray<T>* view, bool fromRight)
{
    const QString method = fromRight ? QStringLiteral("reduceRight") : QStringLiteral("reduce");
    QScriptValue callback;
    if (!takeCallback(context, method, callback))
        return callback;
    const quint32 length = view->length;
    // Decided by the argument count, so an explicit undefined is a real initial value.
    const bool initial = context->argumentCount() >= 2;
    // Besides raising the error, this keeps indexAt(0) from computing length - 1 for an empty
    // array, which would wrap.
    if (length == 0 && !initial)
        return context->throwError(method + QStringLiteral(": empty array with no initial value"));
    // Maps a step to an element. For 4 elements from the right, steps 0 to 3 give indices 3, 2, 1,
    // 0.
    const auto indexAt = [=](quint32 step) { return fromRight ? length - 1 - step : step; };
    QScriptValue accumulator =
        initial ? context->argument(1) : TypedArrayElement<T>::toScript(engine, view->at(indexAt(0)));
    // The second argument is the initial value here, so there is no this to pass and the callbacks
    // get the global object.
    const QScriptValue global = engine->globalObject();
    QScriptValueList arguments = callbackArguments(context, 4);
    // Without an initial value, step 0 was used up as the accumulator. An array of one element
    // then returns that element without calling the callback.
    for (quint32 step = initial ? 0 : 1; step < length; ++step) {
        const quint32 i = indexAt(step);
        arguments[0] = accumulator;
        arguments[1] = TypedArrayElement<T>::toScript(engine, view->at(i));
        arguments[2] = QScriptValue(i);
        accumulator = callback.call(global, arguments);
        if (engine->hasUncaughtException())
            return undefinedValue();
    }
    return accumulator;
}

} // namespace

QScriptValue typedArrayMap(QScriptContext* context, QScriptEngine* engine)
{
    return withThisTypedArray(context, undefinedValue(), [&](auto* view) { return mapOf(context, engine, view); });
}

QScriptValue typedArrayFilter(QScriptContext* context, QScriptEngine* engine)
{
    return withThisTypedArray(context, undefinedValue(), [&](auto* view) { return filterOf(context, engine, view); });
}

QScriptValue typedArrayReduce(QScriptContext* context, QScriptEngine* engine)
{
    return withThisTypedArray(context, undefinedValue(),
                              [&](auto* view) { return reduceOf(context, engine, view, false); });
}

QScriptValue typedArrayReduceRight(QScriptContext* context, QScriptEngine* engine)
{
    // Only the order of the visits differs from reduce; the callback still receives each element's
    // real index.
    return withThisTypedArray(context, undefinedValue(),
                              [&](auto* view) { return reduceOf(context, engine, view, true); });
}
