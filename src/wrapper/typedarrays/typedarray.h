#ifndef TYPEDARRAY_H
#define TYPEDARRAY_H

#include <QScriptContext>
#include <QScriptValue>
#include <cstring>

#include "arraybuffer.h"
#include "engineownedobject.h"
#include "typedarraynames.h"
#include "typedarraytypes.h"

// A view of `length` elements of T from `byteOffset` of a buffer. Elements
// lie little-endian, unaligned, at byteOffset + i × sizeof(T). Views are
// made only where byteOffset + length × sizeof(T) fits the buffer, so an
// index below length is all a caller checks. Told apart by a dynamic cast:
// a class template has no meta-object of its own.
template <typename T>
class TypedArray : public EngineOwnedObject
{
public:
    using Element = T;

    TypedArray(ArrayBuffer* buffer, const QScriptValue& bufferValue, quint32 byteOffset, quint32 length)
        : buffer(buffer)
        , bufferValue(bufferValue)
        , byteOffset(byteOffset)
        , length(length)
    {
    }

    T at(quint32 index) const { return load(elements(), index); }
    void setAt(quint32 index, T value) { store(writableElements(), index, value); }

    // Element access over bytes fetched once, for loops that run no script.
    static T load(const char* elements, quint32 index)
    {
        T value;
        std::memcpy(&value, elements + size_t(index) * sizeof(T), sizeof(T));
        return value;
    }
    static void store(char* elements, quint32 index, T value)
    {
        std::memcpy(elements + size_t(index) * sizeof(T), &value, sizeof(T));
    }

    // The bytes from element 0 on; the writable form detaches them first.
    const char* elements() const { return buffer->data()->constData() + byteOffset; }
    char* writableElements() { return buffer->writableData() + byteOffset; }

    ArrayBuffer* const buffer;
    // Holding the buffer's script value keeps the buffer alive.
    const QScriptValue bufferValue;
    const quint32 byteOffset;
    const quint32 length;
};

inline QScriptValue undefinedValue()
{
    return QScriptValue(QScriptValue::UndefinedValue);
}

// The arguments of an element callback, the array last: one list for all
// the calls, whose values the loop replaces, spares a list and its nodes
// per element.
inline QScriptValueList callbackArguments(QScriptContext* context, int count)
{
    QScriptValueList arguments;
    arguments.reserve(count);
    for (int i = 1; i < count; ++i)
        arguments.append(QScriptValue());
    arguments.append(context->thisObject());
    return arguments;
}

// The wrapper that "__native__" of an object or its prototypes holds. A
// call that runs callbacks holds it to its end: a callback may cut the
// object's way to it and collect, and its view must outlive the loop.
inline QScriptValue typedArrayNativeValue(const QScriptValue& object)
{
    return TypedArrayNames::resolved(object, TypedArrayNames::native());
}

// The QObject behind "__native__" of an object or its prototypes.
inline QObject* typedArrayNative(const QScriptValue& object)
{
    return typedArrayNativeValue(object).toQObject();
}

// The view of element type T that a "__native__" wrapper holds, or null.
template <typename T>
TypedArray<T>* viewOf(const QScriptValue& native)
{
    return dynamic_cast<TypedArray<T>*>(native.toQObject());
}

// The view of element type T behind an object, or null.
template <typename T>
TypedArray<T>* viewBehind(const QScriptValue& object)
{
    return viewOf<T>(typedArrayNativeValue(object));
}

template <typename T>
TypedArray<T>* thisTypedArray(QScriptContext* context)
{
    return viewBehind<T>(context->thisObject());
}

template <typename T>
bool isThisTypedArray(QScriptContext* context)
{
    return thisTypedArray<T>(context) != nullptr;
}

template <typename T, typename Body>
bool runOnView(QObject* native, Body& body, QScriptValue& result)
{
    auto* view = dynamic_cast<TypedArray<T>*>(native);
    if (view)
        result = body(view);
    return view != nullptr;
}

template <typename Body, typename... Ts>
QScriptValue runOnFirstView(QObject* native, const QScriptValue& none, Body& body, ElementTypeList<Ts...>)
{
    QScriptValue result = none;
    (runOnView<Ts>(native, body, result) || ...);
    return result;
}

// body(view) for the typed array behind the call's this-object, its type
// found in the fixed order; none when the this-object is no typed array.
template <typename Body>
QScriptValue withThisTypedArray(QScriptContext* context, const QScriptValue& none, Body body)
{
    const QScriptValue held = typedArrayNativeValue(context->thisObject());
    QObject* native = held.toQObject();
    if (!native)
        return none;
    return runOnFirstView(native, none, body, TypedArrayElementTypes());
}

#endif
