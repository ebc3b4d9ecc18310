#ifndef VORNTHREADQUEUE_H
#define VORNTHREADQUEUE_H

#include <QElapsedTimer>
#include <QList>

#include <atomic>
#include <condition_variable>
#include <mutex>

struct JSCallFunc;

// The pending calls of a script thread and the stop request. The worker
// waits on it for calls; any thread may queue. The queue never holds more
// than kLimit calls: a full queue gives up its most recently queued call.
class VornThreadQueue
{
public:
    static constexpr int kLimit = 256;

    VornThreadQueue();
    ~VornThreadQueue();

    // False while a stop is requested. `dropped` receives what the limit
    // pushed out.
    bool append(JSCallFunc* record, QList<JSCallFunc*>* dropped);

    enum class Wait { Task, Woken, TimedOut };
    // The next call, waiting up to waitMs for one when none is queued.
    JSCallFunc* take(int waitMs, Wait* how);
    QList<JSCallFunc*> takeAll();
    bool isEmpty() const;

    void requestStop();
    void clearStop() { m_stop.store(0); }
    bool stopRequested() const { return m_stop.load() == 1; }

    // Time since a call was last queued or taken; an expired idle period
    // starts anew when it is asked for.
    bool idleExpired(qint64 limitMs);
    void restartIdle();

private:
    // The standard library's, which a thread sanitizer sees through.
    mutable std::mutex m_mutex;
    std::condition_variable m_wait;
    QList<JSCallFunc*> m_tasks;
    QElapsedTimer m_idle;
    std::atomic<int> m_stop{0};
};

#endif
