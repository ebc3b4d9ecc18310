#ifndef VORNPORTBUFFERS_H
#define VORNPORTBUFFERS_H

#include <QByteArray>
#include <QMutex>

class QScriptValue;

// The two buffers of a direct port: the bytes a script queued to send and
// those received and not yet taken. The reader thread holds the write lock
// for a whole transmission; every read takes its selection under the read
// lock, so a block is never split by a delivery.
class VornPortBuffers
{
public:
    // What a script queued; negative (with a script TypeError) when the
    // value cannot be turned into bytes, else the bytes now waiting.
    int queue(const QScriptValue& data);
    int waitingToSend();

    // The front of the received bytes, at most maxSize (below 0: all).
    QByteArray take(int maxSize);
    // The front through the first stop byte, within maxSize.
    QByteArray takeBlock(char stop, int maxSize);
    bool holds(char stop);
    int count(char stop);
    // Keeps the newest maxKept bytes.
    void deliver(const char* data, int size, int maxKept);
    void clear();

    // The reader's side of a transmission: lock, the bytes, what went out.
    QMutex& sendLock() { return m_writeMutex; }
    const QByteArray& toSend() const { return m_writeBuffer; }
    void sent(int count) { m_writeBuffer.remove(0, count); }

private:
    QMutex m_writeMutex;
    QMutex m_readMutex;
    QByteArray m_writeBuffer;
    QByteArray m_readBuffer;
};

#endif
