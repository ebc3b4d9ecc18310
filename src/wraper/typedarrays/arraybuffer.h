#ifndef ARRAYBUFFER_H
#define ARRAYBUFFER_H

#include <QByteArray>
#include <QObject>
#include <QSharedPointer>

class QScriptContext;
class QScriptEngine;
class QScriptValue;

// A fixed-size block of bytes, zero when made: the store under typed arrays
// and DataViews. Writers detach the byte array before they write, so every
// view over one buffer sees the others' writes and an earlier copy of the
// bytes keeps what it had.
class ArrayBuffer : public QObject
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
    quint32 byteLength() const { return quint32(storage->size()); }
    QSharedPointer<QByteArray> sharedStorage() const { return storage; }

    static QSharedPointer<QByteArray> newStorage(quint32 length);

private:
    QSharedPointer<QByteArray> storage;
};

// The global "ArrayBuffer".
QScriptValue arrayBufferCtor(QScriptContext* context, QScriptEngine* engine);

#endif
