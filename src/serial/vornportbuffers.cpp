/*
 * Passes bytes between a script and the reader thread through two buffers with separate locks, so
 * taking received bytes does not wait for a transmission to finish. Script data enters by queue
 * and leaves through the send-side calls of the class; received data enters at the back by deliver
 * and is cut from the front.
 */
#include "vornportbuffers.h"

#include <QScriptValue>

#include "vornblobcopy.h"

int VornPortBuffers::queue(const QScriptValue& data)
{
    QMutexLocker lock(&m_writeMutex);
    return VornBlobCopy(&m_writeBuffer).copyFrom(data, false, false);
}

int VornPortBuffers::waitingToSend()
{
    QMutexLocker lock(&m_writeMutex);
    return m_writeBuffer.size();
}

QByteArray VornPortBuffers::take(int maxSize)
{
    QMutexLocker lock(&m_readMutex);
    const int count = maxSize < 0 ? m_readBuffer.size() : qMin(maxSize, m_readBuffer.size());
    const QByteArray front = m_readBuffer.left(count);
    m_readBuffer.remove(0, count);
    return front;
}

QByteArray VornPortBuffers::takeBlock(char stop, int maxSize)
{
    QMutexLocker lock(&m_readMutex);
    const int limit = maxSize < 0 ? m_readBuffer.size() : qMin(maxSize, m_readBuffer.size());
    // The search covers only the first limit bytes: from "ab;cd" with stop ';', a maxSize of 4
    // gives "ab;", while 2 gives "ab" without a stop byte.
    const int found = m_readBuffer.left(limit).indexOf(stop);
    const int count = found < 0 ? limit : found + 1;
    const QByteArray block = m_readBuffer.left(count);
    m_readBuffer.remove(0, count);
    return block;
}

bool VornPortBuffers::holds(char stop)
{
    QMutexLocker lock(&m_readMutex);
    return m_readBuffer.contains(stop);
}

int VornPortBuffers::count(char stop)
{
    QMutexLocker lock(&m_readMutex);
    return m_readBuffer.count(stop);
}

void VornPortBuffers::deliver(const char* data, int size, int maxKept)
{
    QMutexLocker lock(&m_readMutex);
    m_readBuffer.append(data, size);
    // The oldest bytes are dropped: with 10 held and maxKept 8, the front 2 go.
    if (m_readBuffer.size() > maxKept)
        m_readBuffer.remove(0, m_readBuffer.size() - maxKept);
}

void VornPortBuffers::clear()
{
    // Waits for a transmission in progress, since the reader holds this lock throughout it.
    QMutexLocker writeLock(&m_writeMutex);
    QMutexLocker readLock(&m_readMutex);
    m_writeBuffer.clear();
    m_readBuffer.clear();
}
