#ifndef VORNLAZYTIMER_H
#define VORNLAZYTIMER_H

#include <QtGlobal>

#include <functional>

class VornLazyTimerQueue;

// A deadline that moves with every request and is seldom reached: moving
// or stopping it only writes the time it is due. It stands in its thread's
// queue of lazy timers at the time it was filed for, and is filed again
// only when that comes before the deadline or the deadline moves earlier.
// No timer of the event loop's is its own: each of those goes into the
// loop's sorted list by a walk past all the others, one more object and
// signal connection for every connection.
class VornLazyTimer
{
public:
    // `expired` runs in the thread the timer was made in, never after the
    // timer's end.
    explicit VornLazyTimer(std::function<void()> expired);
    ~VornLazyTimer();
    VornLazyTimer(const VornLazyTimer&) = delete;
    VornLazyTimer& operator=(const VornLazyTimer&) = delete;

    // The deadline is `ms` from now, whatever it was.
    void start(int ms);
    void stop() { m_active = false; }
    bool isActive() const { return m_active; }

private:
    friend class VornLazyTimerQueue;

    // The queue reached the time the timer was filed for.
    void filedTimeCame(qint64 nowNs);

    VornLazyTimerQueue& m_queue;
    qint64 m_dueNs = 0;
    bool m_active = false;
    // In the queue: where, and for when; -1 when not.
    int m_index = -1;
    qint64 m_filedNs = 0;
    std::function<void()> m_expired;
};

#endif
