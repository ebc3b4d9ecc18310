/*
 * Runs map, filter and the two reductions over typed arrays of any element type. Each checks its
 * callback, then lets TypedArraySteps take the elements in chunks if the array is long enough and
 * the callback can be called that way. A native loop goes on from the position the steps reached;
 * it does all the work for short arrays and 64-bit elements, and the remainder after a callback
 * wrote into the buffer. Both loops advance the same counter, so no element is skipped or visited
 * twice. An exception from a callback stays pending while the method returns undefined.
 */
#include "typedarraytransform.h"

#include <QScriptContext>
#include <QScriptEngine>
#include <QVector>
#include <cstring>

#include "typedarray.h"
#include "typedarrayconstructor.h"
#include "typedarrayelement.h"
#include "typedarraysteps.h"

namespace {

// Argument 0 when it is a function, else the error thrown for it.
bool takeCallback(QScriptContext* context, const QString& method, QScriptValue& callback)
{
    // callback doubles as the error's carrier: on false the caller returns it as its own result.
    callback = context->argument(0);
    if (callback.isFunction())
        return true;
    callback = context->throwError(method + QStringLiteral(": callback is not a function"));
    return false;
}

QScriptValue callbackThis(QScriptContext* context, QScriptEngine* engine)
{
    // The count decides, not the value, so an undefined passed explicitly is handed on as it is.
    return context->argumentCount() >= 2 ? context->argument(1) : engine->globalObject();
}

// Calls the callback for every element of source with (element, index,
// array) and the method's this, through TypedArraySteps while it applies
// and from native code after that, and hands each result on in order:
// fromSteps(index, result) gets what the steps leave of the kind given,
// fromNative(index, value) the callback's value. False on an exception.
template <typename T, typename FromSteps, typename FromNative>
bool callEach(QScriptContext* context, QScriptEngine* engine, TypedArray<T>* source, QScriptValue callback,
              TypedArrayLoopScript::Step step, FromSteps fromSteps, FromNative fromNative)
{
    const QScriptValue thisValue = callbackThis(context, engine);
    // Shared by both loops. If the callback for element 1500 writes into the buffer, the second
    // chunk, begun at 1024, ends after 477 elements and leaves i at 1501 for the native loop.
    quint32 i = 0;
    if (TypedArraySteps<T>::pays(source->length, true)) {
        TypedArraySteps<T> steps(engine, source, context->thisObject(), thisValue, callback, step);
        // An unusable callback leaves i at 0, so the native loop takes every element; false from
        // the steps means an exception is pending.
        if (steps.usable() && !steps.runUpWithResults(i, fromSteps))
            return false;
    }
    QScriptValueList arguments = callbackArguments(context, 3);
    for (; i < source->length; ++i) {
        // The element is read only now, so the callback sees what earlier callbacks wrote.
        arguments[0] = TypedArrayElement<T>::toScript(engine, source->at(i));
        arguments[1] = QScriptValue(i);
        // The result is handed on before the exception check, so the check also covers an
        // exception raised while fromNative converts it. After a callback that threw, both callers
        // drop what they have gathered.
        fromNative(i, callback.call(thisValue, arguments));
        if (engine->hasUncaughtException())
            return false;
    }
    return true;
}

// step counts the elements done, from the right for reduceRight.
template <typename T>
bool reduceInSteps(QScriptContext* context, QScriptEngine* engine, TypedArray<T>* view, bool fromRight,
                   const QScriptValue& callback, QScriptValue& accumulator, quint32& step)
{
    const QString accumulatorName = QStringLiteral("accumulator");
    using Step = TypedArrayLoopScript::Step;
    TypedArraySteps<T> steps(engine, view, context->thisObject(), engine->globalObject(), callback,
                             fromRight ? Step::ReduceRight : Step::Reduce);
    // True with step and accumulator untouched leaves the whole reduction to the caller's native
    // loop.
    if (!steps.usable())
        return true;
    steps.state().setProperty(accumulatorName, accumulator);
    bool ok = true;
    if (fromRight) {
        // end is exclusive and counts the elements still to do. For 100 elements with no initial
        // value step is 1 and end 99, so the steps start at index 98; if they stop with end at 40,
        // step becomes 60 and the native loop resumes at index 100 - 1 - 60 = 39.
        quint32 end = view->length - step;
        ok = steps.runDown(end);
        step = view->length - end;
    } else {
        ok = steps.runUp(step);
    }
    // The steps keep the running value in their state, so it has to be fetched back before the
    // native loop can go on from it.
    accumulator = steps.state().property(accumulatorName);
    return ok;
}

template <typename T>
QScriptValue mapOf(QScriptContext* context, QScriptEngine* engine, TypedArray<T>* source)
{
    QScriptValue callback;
    if (!takeCallback(context, QStringLiteral("map"), callback))
        return callback;
    // The result is made at full length before the first callback runs, so each value can be
    // stored as it arrives.
    const QScriptValue made = constructByName(engine, QLatin1String(TypedArrayElement<T>::name()), source->length);
    TypedArray<T>* result = viewBehind<T>(made);
    if (!result)
        return context->throwError(QStringLiteral("map: failed to create result array"));
    // No script reaches the result before map returns it, so its bytes,
    // made exclusive here, stay where they are.
    char* const target = result->writableElements();
    const auto store = [result, target](quint32 i, T value) {
        if (i < result->length)
            TypedArray<T>::store(target, i, value);
    };
    // The steps deliver numbers already cut to the bits mapStep keeps: a callback's 70000 for a
    // 16-bit integer array arrives as 4464, its low 16 bits. The native loop delivers the
    // callback's own value, which is converted in full here.
    const bool ok = callEach(
        context, engine, source, callback, TypedArraySteps<T>::mapStep(),
        [&](quint32 i, double number) { store(i, TypedArrayElement<T>::narrow(number)); },
        [&](quint32 i, const QScriptValue& mapped) { store(i, TypedArrayElement<T>::fromScriptOrZero(mapped)); });
    return ok ? made : undefinedValue();
}

// The callbacks choose by index first; the result, made once at its final
// length, then takes the kept elements' bits as they are by then.
template <typename T>
QScriptValue filterOf(QScriptContext* context, QScriptEngine* engine, TypedArray<T>* source)
{
    QScriptValue callback;
    if (!takeCallback(context, QStringLiteral("filter"), callback))
        return callback;
    // Both loops report indices in ascending order, so the kept elements stay in source order.
    QVector<quint32> kept;
    const auto keep = [&kept](quint32 i, bool verdict) {
        if (verdict)
            kept.append(i);
    };
    const bool ok = callEach(
        context, engine, source, callback, TypedArrayLoopScript::Step::Filter,
        [&](quint32 i, double verdict) { keep(i, verdict != 0); },
        [&](quint32 i, const QScriptValue& verdict) { keep(i, verdict.toBool()); });
    if (!ok)
        return undefinedValue();
    const QScriptValue made = constructByName(engine, QLatin1String(TypedArrayElement<T>::name()), quint32(kept.size()));
    TypedArray<T>* result = viewBehind<T>(made);
    if (!result)
        return context->throwError(QStringLiteral("filter: failed to create result array"));
    // The smaller of the two lengths bounds the copy, so it stays inside the result whatever
    // length that was given.
    const quint32 count = qMin(quint32(kept.size()), result->length);
    char* target = result->writableElements();
    // Fetched only after the callbacks and the construction of the result, not held across them.
    const char* elements = source->elements();
    // For the elements 5, 8, 2, 9 and a callback that keeps those above 4, kept is 0, 1, 3, and
    // their bytes go to places 0, 1 and 2.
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
    // Goes by the argument count, so an explicit undefined is an initial value.
    const bool initial = context->argumentCount() >= 2;
    // Also keeps indexAt(0) below from wrapping, since it is evaluated only without an initial
    // value and then needs an element. An empty array with an initial value passes both loops by
    // and returns that value.
    if (length == 0 && !initial)
        return context->throwError(method + QStringLiteral(": empty array with no initial value"));
    // Of five elements, step 0 is index 4 from the right and step 4 is index 0.
    const auto indexAt = [=](quint32 step) { return fromRight ? length - 1 - step : step; };
    QScriptValue accumulator =
        initial ? context->argument(1) : TypedArrayElement<T>::toScript(engine, view->at(indexAt(0)));
    // Without an initial value the first element in the direction of travel is already the
    // accumulator, so the callbacks begin with the second.
    quint32 step = initial ? 0 : 1;
    if (TypedArraySteps<T>::pays(length, false)) {
        if (!reduceInSteps(context, engine, view, fromRight, callback, accumulator, step))
            return undefinedValue();
    }
    const QScriptValue global = engine->globalObject();
    QScriptValueList arguments = callbackArguments(context, 4);
    for (; step < length; ++step) {
        const quint32 i = indexAt(step);
        arguments[0] = accumulator;
        arguments[1] = TypedArrayElement<T>::toScript(engine, view->at(i));
        arguments[2] = QScriptValue(i);
        // The accumulator stays a script value and is not converted to the element type, so a
        // reduction can build text or an object.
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

// Both reductions share reduceOf; its flag sets the direction and the method name used in errors.
QScriptValue typedArrayReduce(QScriptContext* context, QScriptEngine* engine)
{
    return withThisTypedArray(context, undefinedValue(),
                              [&](auto* view) { return reduceOf(context, engine, view, false); });
}

QScriptValue typedArrayReduceRight(QScriptContext* context, QScriptEngine* engine)
{
    return withThisTypedArray(context, undefinedValue(),
                              [&](auto* view) { return reduceOf(context, engine, view, true); });
}
