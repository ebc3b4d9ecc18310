#ifndef TYPEDARRAYFOREACH_H
#define TYPEDARRAYFOREACH_H

#include <QScriptContext>
#include <QScriptEngine>

#include "typedarray.h"
#include "typedarrayconstructor.h"
#include "typedarrayelement.h"
#include "typedarraysteps.h"

// forEach(callback[, thisArg]) of the shared prototype: runs the forEach of
// the this-object's element type.
QScriptValue typedArrayForEach(QScriptContext* context, QScriptEngine* engine);

// forEach of element type T: calls back with each element (64-bit ones as
// decimal text), its index and the array, reading every element when its
// turn comes (TypedArraySteps); stops at the first exception, which
// reaches the caller.
template <typename T>
QScriptValue typedArrayForEach(QScriptContext* context, QScriptEngine* engine)
{
    const QScriptValue held = typedArrayNativeValue(context->thisObject());
    TypedArray<T>* view = viewOf<T>(held);
    if (!view)
        return undefinedValue();
    QScriptValue callback = context->argument(0);
    if (!callback.isFunction())
        return context->throwError(QStringLiteral("forEach callback is not a function"));
    const QScriptValue thisValue = context->argumentCount() < 2 ? engine->globalObject() : context->argument(1);
    quint32 i = 0;
    if (TypedArraySteps<T>::pays(view->length, false)) {
        TypedArraySteps<T> steps(engine, view, context->thisObject(), thisValue, callback,
                                 TypedArrayLoopScript::Step::ForEach);
        if (steps.usable() && !steps.runUp(i))
            return undefinedValue();
    }
    QScriptValueList arguments = callbackArguments(context, 3);
    for (; i < view->length; ++i) {
        const T element = view->at(i);
        arguments[0] = TypedArrayElement<T>::isBig ? QScriptValue(TypedArrayElement<T>::toText(element))
                                                   : TypedArrayElement<T>::toScript(engine, element);
        arguments[1] = QScriptValue(i);
        callback.call(thisValue, arguments);
        if (engine->hasUncaughtException())
            break;
    }
    return undefinedValue();
}

// T.of(value, ...): a new typed array of T holding the arguments; an
// exception while one converts stops it.
template <typename T>
QScriptValue typedArrayOf(QScriptContext* context, QScriptEngine* engine)
{
    const quint32 count = quint32(context->argumentCount());
    const QScriptValue made = constructByName(engine, QLatin1String(TypedArrayElement<T>::name()), count);
    TypedArray<T>* view = viewBehind<T>(made);
    if (!view)
        return context->throwError(QStringLiteral("of(): invalid object (__native__ missing)"));
    for (quint32 i = 0; i < count; ++i) {
        const T element = TypedArrayElement<T>::fromScriptOrZero(context->argument(int(i)));
        if (engine->hasUncaughtException())
            return engine->uncaughtException();
        if (i < view->length)
            view->setAt(i, element);
    }
    return made;
}

// T.from(source[, mapFn]): a new typed array of T with the source's
// "length" of elements, read through the source's "get" when it is a native
// object, else by index (a hole as undefined), and passed through mapFn when
// that is a function. The first exception stops the loop and is rethrown.
template <typename T>
QScriptValue typedArrayFrom(QScriptContext* context, QScriptEngine* engine)
{
    if (context->argumentCount() == 0)
        return context->throwError(QStringLiteral("from(): missing source"));
    const QScriptValue source = context->argument(0);
    const quint32 count = TypedArrayNames::resolved(source, QStringLiteral("length")).toUInt32();
    const QScriptValue made = constructByName(engine, QLatin1String(TypedArrayElement<T>::name()), count);
    TypedArray<T>* view = viewBehind<T>(made);
    if (!view)
        return context->throwError(QStringLiteral("from(): invalid object (__native__ missing)"));
    QScriptValue mapper = context->argumentCount() >= 2 ? context->argument(1) : QScriptValue();
    const bool native = TypedArrayNames::resolved(source, TypedArrayNames::native()).isQObject();
    QScriptValue get = native ? TypedArrayNames::resolved(source, QStringLiteral("get")) : QScriptValue();
    for (quint32 i = 0; i < count; ++i) {
        QScriptValue value = get.isFunction() ? get.call(source, QScriptValueList{QScriptValue(i)})
                                              : source.property(i, QScriptValue::ResolvePrototype);
        if (!value.isValid())
            value = undefinedValue();
        if (mapper.isFunction() && !engine->hasUncaughtException())
            value = mapper.call(QScriptValue(), QScriptValueList{value, QScriptValue(i)});
        const T element = engine->hasUncaughtException() ? T(0) : TypedArrayElement<T>::fromScriptOrZero(value);
        if (engine->hasUncaughtException())
            return engine->uncaughtException();
        if (i < view->length)
            view->setAt(i, element);
    }
    return made;
}

#endif
