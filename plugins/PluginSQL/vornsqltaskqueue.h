#ifndef VORNSQLTASKQUEUE_H
#define VORNSQLTASKQUEUE_H

#include <QAtomicInt>
#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QWaitCondition>
#include <functional>

struct structThrSql;

// The first-in, first-out queue between the script thread (producer) and
// the worker thread (consumer) of one connection, with the consumer's
// bookkeeping that the counters show.
class VornSqlTaskQueue
{
public:
    // The value of a worker's stop flag that asks its thread to end.
    static constexpr int kStopRequested = 1;

    // Why take() returned.
    enum class End { Task, Woken, Stopped, Idle };

    struct Stats {
        int queued = 0;
        int finished = 0;
        qint64 notUsedMs = 0;
        qint64 currentMs = 0;
    };

    // Queues `task` when `threadRuns` (called under the lock, it may start
    // the thread) says the consumer runs; false otherwise, the task not kept.
    bool append(structThrSql* task, const std::function<bool()>& threadRuns, bool trace);
    // The next task, waiting for one; null when the loop is to end, the
    // reason in `end`. Any end but a stopped one sets `stop` from 0 to 1.
    structThrSql* take(QAtomicInt& stop, int idleLimitMs, bool trace, End& end);
    structThrSql* takeFirst();
    QList<structThrSql*> takeAll();
    void wakeAll();

    int size();
    int count() const { return m_count.loadRelaxed(); }
    Stats stats();
    // A new run of the thread: nothing taken, nothing running.
    void resetRun();
    void setIdle() { m_busy.storeRelaxed(0); }
    void restartIdleTimer();

private:
    QMutex m_mutex;
    QWaitCondition m_taskWait;
    QList<structThrSql*> m_tasks;
    QAtomicInt m_count;
    QAtomicInt m_finished;
    QAtomicInt m_busy;
    qint64 m_taskStartMs = 0;
    QElapsedTimer m_idleTimer;
};

#endif
