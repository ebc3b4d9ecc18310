#ifndef ARRAYBUFFER_H
#define ARRAYBUFFER_H

#include <QByteArray>
#include <QSharedPointer>

#include "arraybufferwatch.h"
#include "engineownedobject.h"

class QScriptContext;
class QScriptEngine;
class QScriptValue;

// A fixed-size block of bytes, zero when made: the store under typed arrays
// and DataViews. Writers take the bytes through writableData(), which
// detaches the byte array, so every view over one buffer sees the others'
// writes and an earlier copy of the bytes keeps what it had, and which tells
// the loops watching the buffer.
class ArrayBuffer : public EngineOwnedObject
{
    Q_OBJECT
    Q_PROPERTY(quint32 byteLength READ byteLength)

public:
    // The largest byte array size.
    static constexpr quint32 maxByteLength = 2147483647;

    // A length of 2^31 or more is no byte array size and gives 0 bytes.
    // Throws std::bad_alloc when the bytes cannot be had; allocate() does not.
    explicit ArrayBuffer(quint32 length, QObject* parent = nullptr);
    explicit ArrayBuffer(const QSharedPointer<QByteArray>& storage, QObject* parent = nullptr);

    // The new buffer, or null when its bytes cannot be allocated.
    static ArrayBuffer* allocate(quint32 length);

    QByteArray* data() { return storage.data(); }
    const QByteArray* data() const { return storage.data(); }
    char* writableData()
    {
        if (m_firstWatch)
            ArrayBufferWatch::noteWrite(m_firstWatch);
        return storage->data();
    }
    quint32 byteLength() const { return quint32(storage->size()); }
    QSharedPointer<QByteArray> sharedStorage() const { return storage; }

    static QSharedPointer<QByteArray> newStorage(quint32 length);

    // The watches held on the buffer, the newest first (ArrayBufferWatch).
    ArrayBufferWatch* firstWatch() const { return m_firstWatch; }
    void setFirstWatch(ArrayBufferWatch* watch) { m_firstWatch = watch; }

private:
    QSharedPointer<QByteArray> storage;
    ArrayBufferWatch* m_firstWatch = nullptr;
};

// The global "ArrayBuffer": a length that is negative or more than a byte
// array holds is refused with a RangeError.
QScriptValue arrayBufferCtor(QScriptContext* context, QScriptEngine* engine);

#endif
