#ifndef TYPEDARRAYCONSTRUCTOR_H
#define TYPEDARRAYCONSTRUCTOR_H

#include <QScriptContext>
#include <QScriptEngine>

#include "typedarray.h"
#include "typedarrayclass.h"
#include "typedarrayelement.h"
#include "typedarraylayout.h"

// Copies up to the view's length of elements from a typed array (through
// its "get", read once), a script array or an array-like object, each
// through a number; a hole counts as undefined. False when reading or
// converting an element threw: the copy stops there.
template <typename T>
bool fillTypedArrayFrom(TypedArray<T>* array, const QScriptValue& source, QScriptEngine* engine)
{
    if (!array)
        return true;
    const quint32 count = qMin(TypedArrayNames::resolved(source, QStringLiteral("length")).toUInt32(), array->length);
    const bool native = TypedArrayNames::resolved(source, TypedArrayNames::native()).isQObject();
    QScriptValue get = native ? TypedArrayNames::resolved(source, QStringLiteral("get")) : QScriptValue();
    const bool throughGet = get.isFunction();
    for (quint32 i = 0; i < count; ++i) {
        const QScriptValue value = throughGet ? get.call(source, QScriptValueList{QScriptValue(i)})
                                              : source.property(i, QScriptValue::ResolvePrototype);
        const double x = value.isValid() ? value.toNumber() : qQNaN();
        if (engine->hasUncaughtException())
            return false;
        array->setAt(i, TypedArrayElement<T>::narrow(x));
    }
    return true;
}

// The constructor behind the global of element type T, called with or
// without new: from nothing, a length, a buffer to view with an optional
// offset and length, a script array or a typed array to copy.
template <typename T>
QScriptValue constructTypedArray(QScriptContext* context, QScriptEngine* engine)
{
    const TypedArrayLayout layout(context, engine, sizeof(T));
    if (layout.refused())
        return layout.error();
    auto* view = new TypedArray<T>(layout.buffer(), layout.bufferValue(), layout.byteOffset(), layout.length());
    if (layout.source().isValid() && !fillTypedArrayFrom<T>(view, layout.source(), engine)) {
        delete view;
        return engine->uncaughtException();
    }
    return layout.wrap(TypedArrayClass<T>::forEngine(engine), view);
}

// A construct call of the global typed array constructor of that name with
// one length, as the methods that make new typed arrays do it.
inline QScriptValue constructByName(QScriptEngine* engine, const QString& name, quint32 length)
{
    return TypedArrayNames::resolved(engine->globalObject(), name).construct(QScriptValueList{QScriptValue(length)});
}

#endif
