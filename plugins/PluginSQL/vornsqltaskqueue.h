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
    // The value of a worker's stop flag that asks its thread to end after
    // the running task.
    static constexpr int kStopRequested = 1;
    // Tasks that may wait at once unless the script sets another bound: a
    // burst of tens of thousands of inserts fits, and what waits stays in
    // the tens of megabytes.
    static constexpr int kDefaultLimit = 50000;

    // Why take() returned.
    enum class End { Task, Woken, Stopped, Idle };
    // What append() did with a task.
    enum class Append { Queued, NotRunning, Full };

    struct Stats {
        int queued = 0;
        int finished = 0;
        qint64 notUsedMs = 0;
        qint64 currentMs = 0;
    };

    // Queues `task` when the queue holds fewer than limit() tasks and
    // `threadRuns` (called under the lock, it may start the thread) says the
    // consumer runs; otherwise the task is not kept.
    Append append(structThrSql* task, const std::function<bool()>& threadRuns, bool trace);
    // The next task, waiting for one; null when the loop is to end, the
    // reason in `end`. Any end but a stopped one sets `stop` to 1.
    structThrSql* take(QAtomicInt& stop, int idleLimitMs, bool trace, End& end);
    structThrSql* takeFirst();
    QList<structThrSql*> takeAll();
    void wakeAll();

    int size();
    int count() const { return m_count.loadRelaxed(); }
    int limit() const { return m_limit.loadRelaxed(); }
    void setLimit(int tasks) { m_limit.storeRelaxed(qMax(1, tasks)); }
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
    QAtomicInt m_limit {kDefaultLimit};
    QAtomicInt m_finished;
    QAtomicInt m_busy;
    qint64 m_taskStartMs = 0;
    QElapsedTimer m_idleTimer;
};

#endif
