/*
 * Copies a ping task and takes snapshots of its request fields while other threads may be using
 * it. The mutex guards the request fields, and the progress fields are atomics copied outside it.
 */
#include "pingask.h"

PINGASK::PINGASK() = default;

// A QMutex cannot be copied, so the new task starts with its own and takes over the rest by
// assignment.
PINGASK::PINGASK(const PINGASK& other)
{
    *this = other;
}

PINGASK& PINGASK::operator=(const PINGASK& other)
{
    if (this == &other)
        return *this;
    queue = other.queue;
    owner = other.owner;
    rate = other.rate;
    sequence.storeRelaxed(other.sequence.loadAcquire());
    status.storeRelaxed(other.status.loadAcquire());
    error.storeRelaxed(other.error.loadAcquire());
    completion = other.completion;
    // One lock at a time: two tasks copying each other must not deadlock.
    other.requestMutex.lock();
    // Held in locals so that the source's lock is released before this task's own is taken.
    const QString address = other.ipAddress;
    const int otherPriority = other.priority;
    const int otherTimeout = other.timeout;
    const quint16 otherSize = other.dataSize;
    const quint16 otherLoop = other.loop;
    const bool otherDebug = other.debug;
    const bool otherLock = other.prewriteLock;
    other.requestMutex.unlock();
    QMutexLocker lock(&requestMutex);
    ipAddress = address;
    priority = otherPriority;
    timeout = otherTimeout;
    dataSize = otherSize;
    loop = otherLoop;
    debug = otherDebug;
    prewriteLock = otherLock;
    return *this;
}

PINGASK::~PINGASK() = default;

PingRequest PINGASK::request() const
{
    // Held until the return, so address, size and timeout all belong to the same state of the
    // task.
    QMutexLocker lock(&requestMutex);
    PingRequest taken;
    taken.address = ipAddress.toLocal8Bit();
    taken.dataSize = dataSize;
    taken.timeout = quint32(timeout);
    taken.loop = loop;
    taken.debug = debug;
    taken.prewriteLock = prewriteLock;
    return taken;
}
