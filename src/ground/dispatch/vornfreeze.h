#ifndef VORNFREEZE_H
#define VORNFREEZE_H

#include <QAtomicInteger>

// A queue's freeze: for its length from when it was set, the queue hands
// its tasks back instead of performing them. Read and set from any thread
// without a lock.
class VornFreeze
{
public:
    void set(qint64 ms);
    // The ms left, 0 when there is no freeze or it is over.
    qint64 left();
    qint64 length() const { return m_length.loadAcquire(); }
    // A freeze set before the queue's thread started counts from its start.
    void restartClock();

private:
    QAtomicInteger<qint64> m_length = 0;
    QAtomicInteger<qint64> m_startMs = 0;
};

#endif
