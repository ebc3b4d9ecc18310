#ifndef VORNFREEZE_H
#define VORNFREEZE_H

#include <QMutex>

// A queue's freeze: for its length from when it was set, the queue hands
// its tasks back instead of performing them. Set and read from any thread
// under its own lock: a reader that finds a freeze over and ends it must
// not end one set meanwhile with the same length.
class VornFreeze
{
public:
    void set(qint64 ms);
    // The ms left, 0 when there is no freeze or it is over.
    qint64 left();
    qint64 length() const;
    // A freeze set before the queue's thread started counts from its start.
    void restartClock();

private:
    mutable QMutex m_mutex;
    qint64 m_length = 0;
    qint64 m_startMs = 0;
};

#endif
