#ifndef TYPEDARRAYCLASS_H
#define TYPEDARRAYCLASS_H

#include <QScriptContext>
#include <QScriptEngine>
#include <QScriptString>

#include "funcwrapper.h"
#include "typedarray.h"
#include "typedarrayclassbase.h"
#include "typedarrayclasstable.h"
#include "typedarrayelement.h"
#include "typedarrayindex.h"

// The script class of typed arrays of T in one engine: it answers the array
// indices of the objects with their elements and leaves every other name to
// the object. Reads past the end give undefined, writes there do nothing.
template <typename T>
class TypedArrayClass : public TypedArrayClassBase
{
public:
    explicit TypedArrayClass(QScriptEngine* engine);

    // The engine's class for T, made on first use.
    static TypedArrayClass* forEngine(QScriptEngine* engine);

    QueryFlags queryProperty(const QScriptValue& object, const QScriptString& name, QueryFlags flags,
                             uint* id) override;
    QScriptValue property(const QScriptValue& object, const QScriptString& name, uint id) override;
    void setProperty(QScriptValue& object, const QScriptString& name, uint id, const QScriptValue& value) override;
    QScriptValue::PropertyFlags propertyFlags(const QScriptValue& object, const QScriptString& name,
                                              uint id) override;
    QString name() const override;

    // A zero-filled typed array of argument 0 elements over a new buffer,
    // with "__native__", "length" and "buffer" only; a length that is
    // negative or more than a buffer holds throws a RangeError.
    QScriptValue newTypedArray(QScriptContext* context, QScriptEngine* engine);

private:
    TypedArray<T>* viewOf(const QScriptValue& object);

    // Looked up on every element access: made once.
    const QScriptString m_native;
};

template <typename T>
TypedArrayClass<T>::TypedArrayClass(QScriptEngine* engine)
    : TypedArrayClassBase(engine)
    , m_native(engine->toStringHandle(TypedArrayNames::native()))
{
}

template <typename T>
TypedArrayClass<T>* TypedArrayClass<T>::forEngine(QScriptEngine* engine)
{
    const auto make = [](QScriptEngine* e) -> QScriptClass* { return new TypedArrayClass<T>(e); };
    return static_cast<TypedArrayClass<T>*>(TypedArrayClassTable::find(engine, kElementIndex<T>, make));
}

// Only a view behind an own read-only "__native__", as the constructors
// make it, is remembered: it stays the object's as long as the object lives.
template <typename T>
TypedArray<T>* TypedArrayClass<T>::viewOf(const QScriptValue& object)
{
    const qint64 id = object.objectId();
    if (QObject* view = known(id))
        return static_cast<TypedArray<T>*>(view);
    auto* view = dynamic_cast<TypedArray<T>*>(object.property(m_native, QScriptValue::ResolvePrototype).toQObject());
    if (view && (object.propertyFlags(m_native, QScriptValue::ResolveLocal) & QScriptValue::ReadOnly))
        remember(id, view);
    return view;
}

template <typename T>
QScriptClass::QueryFlags TypedArrayClass<T>::queryProperty(const QScriptValue&, const QScriptString& name,
                                                           QueryFlags flags, uint* id)
{
    bool isIndex = false;
    const quint32 index = name.toArrayIndex(&isIndex);
    if (!isIndex)
        return QueryFlags();
    *id = index;
    return flags;
}

template <typename T>
QScriptValue TypedArrayClass<T>::property(const QScriptValue& object, const QScriptString&, uint id)
{
    const TypedArray<T>* view = viewOf(object);
    if (!view || id >= view->length)
        return QScriptValue(QScriptValue::UndefinedValue);
    return TypedArrayElement<T>::toScript(engine(), view->at(id));
}

template <typename T>
void TypedArrayClass<T>::setProperty(QScriptValue& object, const QScriptString&, uint id, const QScriptValue& value)
{
    TypedArray<T>* view = viewOf(object);
    if (!view || id >= view->length)
        return;
    T element;
    if (TypedArrayElement<T>::fromScript(value, element) && id < view->length)
        view->setAt(id, element);
}

template <typename T>
QScriptValue::PropertyFlags TypedArrayClass<T>::propertyFlags(const QScriptValue&, const QScriptString&, uint)
{
    return QScriptValue::Undeletable;
}

template <typename T>
QString TypedArrayClass<T>::name() const
{
    return QStringLiteral("TypedArrayClass");
}

template <typename T>
QScriptValue TypedArrayClass<T>::newTypedArray(QScriptContext* context, QScriptEngine* engine)
{
    const QString owner = QLatin1String(TypedArrayElement<T>::name());
    const double length = context->argumentCount() > 0 ? TypedArrayIndex::integer(context->argument(0)) : 0;
    if (!TypedArrayIndex::within(length, ArrayBuffer::maxByteLength / sizeof(T)))
        return context->throwError(QScriptContext::RangeError, TypedArrayNames::lengthError(owner));
    const quint32 count = quint32(length);
    ArrayBuffer* buffer = ArrayBuffer::allocate(count * quint32(sizeof(T)));
    if (!buffer)
        return context->throwError(TypedArrayNames::memoryError(owner));
    const QScriptValue bufferValue = engine->newQObject(buffer, QScriptEngine::ScriptOwnership);
    auto* view = new TypedArray<T>(buffer, bufferValue, 0, count);
    QScriptValue object = engine->newObject(this);
    forget(object.objectId());
    object.setProperty(TypedArrayNames::native(), engine->newQObject(view, QScriptEngine::ScriptOwnership),
                       QScriptValue::KeepExistingFlags);
    object.setProperty(QStringLiteral("length"), count, FuncWrapper::s_const);
    object.setProperty(QStringLiteral("buffer"), bufferValue, FuncWrapper::s_const);
    return object;
}

#endif
