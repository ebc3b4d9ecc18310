/*
 * Creates zero-filled byte stores and the script constructor that wraps them. The bytes sit behind
 * a shared pointer, so a buffer can be built over another's storage and see the same bytes. Script
 * calls go through allocate, which turns a failed allocation into null, and then into a script
 * error.
 */
#include "arraybuffer.h"

#include <QScriptContext>
#include <QScriptEngine>
#include <new>

#include "funcwrapper.h"
#include "typedarraynames.h"

ArrayBuffer::ArrayBuffer(quint32 length, QObject* parent)
    : QObject(parent)
    , storage(newStorage(length))
{
}

ArrayBuffer::ArrayBuffer(const QSharedPointer<QByteArray>& storage, QObject* parent)
    : QObject(parent)
    , storage(storage)
{
}

// For example -1 from a script arrives as 4294967295, is negative as an int, and gives an empty
// store.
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
    const quint32 length = context->argumentCount() > 0 ? context->argument(0).toUInt32() : 0;
    ArrayBuffer* buffer = ArrayBuffer::allocate(length);
    if (!buffer)
        return context->throwError(TypedArrayNames::memoryError(QStringLiteral("ArrayBuffer")));
    QScriptValue wrapper = engine->newQObject(buffer, QScriptEngine::ScriptOwnership);
    // The wrapper refers to itself as its own native object, and the property is set on it before
    // scripts can see it.
    wrapper.setProperty(TypedArrayNames::native(), wrapper, FuncWrapper::s_hiddenConst);
    return wrapper;
}
