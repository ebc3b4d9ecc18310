/*
 * Creates byte storage and hands it to scripts as a buffer object. The script constructor checks
 * the length, allocate() turns a failed allocation into null, and the constructor then reports
 * that as a script error instead of letting a C++ exception cross the engine.
 */
#include "arraybuffer.h"

#include <QScriptContext>
#include <QScriptEngine>
#include <new>

#include "funcwrapper.h"
#include "typedarrayindex.h"
#include "typedarraynames.h"

ArrayBuffer::ArrayBuffer(quint32 length, QObject* parent)
    : EngineOwnedObject(parent)
    , storage(newStorage(length))
{
}

ArrayBuffer::ArrayBuffer(const QSharedPointer<QByteArray>& storage, QObject* parent)
    : EngineOwnedObject(parent)
    , storage(storage)
{
}

QSharedPointer<QByteArray> ArrayBuffer::newStorage(quint32 length)
{
    // QByteArray's size is signed: a wrapped length is no size and gives 0.
    const int size = int(length) < 0 ? 0 : int(length);
    return QSharedPointer<QByteArray>::create(size, '\0');
}

ArrayBuffer* ArrayBuffer::allocate(quint32 length)
{
    try {
        return new ArrayBuffer(length);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

QScriptValue arrayBufferCtor(QScriptContext* context, QScriptEngine* engine)
{
    const QString owner = QStringLiteral("ArrayBuffer");
    const double length = context->argumentCount() > 0 ? TypedArrayIndex::integer(context->argument(0)) : 0;
    // The test runs on the double, before the cast to quint32, which is undefined for values
    // outside that type's range.
    if (!TypedArrayIndex::within(length, ArrayBuffer::maxByteLength))
        return context->throwError(QScriptContext::RangeError, TypedArrayNames::lengthError(owner));
    ArrayBuffer* buffer = ArrayBuffer::allocate(quint32(length));
    if (!buffer)
        return context->throwError(TypedArrayNames::memoryError(owner));
    // The buffer has no parent; script ownership lets the engine delete it once the wrapper is
    // collected.
    QScriptValue wrapper = engine->newQObject(buffer, QScriptEngine::ScriptOwnership);
    wrapper.setProperty(TypedArrayNames::native(), wrapper, FuncWrapper::s_hiddenConst);
    return wrapper;
}
