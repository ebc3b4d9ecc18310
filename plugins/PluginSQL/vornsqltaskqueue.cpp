/*
 * Hands tasks from one thread to another in order of arrival and keeps the figures that stats()
 * shows. append() and take() work under one mutex and meet at a wait condition; the atomic count
 * mirrors the list's size so that count() can be read without the lock. The queue passes pointers
 * on and deletes no task, so whoever takes one, or has one refused, is responsible for it.
 */
#include "vornsqltaskqueue.h"

#include <QDateTime>

#include "vorntrace.h"

namespace {

// The wait wakes this often to test the stop request and the idle limit.
constexpr int kWaitMs = 333;
constexpr int kTracedWaitMs = 999;

} // namespace

VornSqlTaskQueue::Append VornSqlTaskQueue::append(structThrSql* task, const std::function<bool()>& threadRuns,
                                                  bool trace)
{
    QMutexLocker lock(&m_mutex);
    // Tested before threadRuns(), so a full queue never starts a thread.
    if (m_tasks.size() >= m_limit.loadRelaxed())
        return Append::Full;
    // take() decides to end under this same lock, so that decision cannot fall between this answer
    // and the append. The callback must not call a queue method that locks, because the mutex is
    // not recursive.
    const bool runs = threadRuns();
    if (runs) {
        m_tasks.append(task);
        m_count.storeRelaxed(m_tasks.size());
    }
    if (trace)
        VORN_TRACE << "queue" << m_count.loadRelaxed() << "notUsedMs" << m_idleTimer.elapsed() << "running" << runs;
    m_taskWait.wakeAll();
    return runs ? Append::Queued : Append::NotRunning;
}

structThrSql* VornSqlTaskQueue::take(QAtomicInt& stop, int idleLimitMs, bool trace, End& end)
{
    QMutexLocker lock(&m_mutex);
    m_busy.storeRelaxed(0);
    // The stop flag is looked at only while the queue is empty, so tasks already waiting are still
    // handed out after a stop request.
    while (m_count.loadRelaxed() == 0) {
        const bool woken = m_taskWait.wait(&m_mutex, trace ? kTracedWaitMs : kWaitMs);
        if (m_count.loadRelaxed() != 0)
            break;
        if (woken) {
            // Only a stop request wakes the queue without a task.
            stop.storeRelaxed(kStopRequested);
            end = End::Woken;
            return nullptr;
        }
        if (trace)
            VORN_TRACE << "wait" << m_idleTimer.elapsed() << (stop.loadRelaxed() == kStopRequested ? "STOP" : "")
                       << m_count.loadRelaxed();
        if (stop.loadRelaxed() == kStopRequested) {
            end = End::Stopped;
            return nullptr;
        }
        if (m_idleTimer.elapsed() >= idleLimitMs) {
            // Changes the flag only if it is still 0; another value already set there is kept.
            stop.testAndSetRelaxed(0, kStopRequested);
            end = End::Idle;
            return nullptr;
        }
    }
    structThrSql* task = m_tasks.takeFirst();
    m_count.storeRelaxed(m_tasks.size());
    if (trace)
        VORN_TRACE << "get task: all count " << m_count.loadRelaxed() << ": elapsed " << m_idleTimer.elapsed();
    // Counted when the task is handed out, so the figure includes the one still running.
    m_finished.ref();
    m_busy.storeRelaxed(1);
    m_taskStartMs = QDateTime::currentMSecsSinceEpoch();
    m_idleTimer.restart();
    end = End::Task;
    return task;
}

structThrSql* VornSqlTaskQueue::takeFirst()
{
    QMutexLocker lock(&m_mutex);
    // Never waits, and leaves the busy flag, the finished count and the idle timer as they are.
    structThrSql* task = m_tasks.isEmpty() ? nullptr : m_tasks.takeFirst();
    m_count.storeRelaxed(m_tasks.size());
    return task;
}

QList<structThrSql*> VornSqlTaskQueue::takeAll()
{
    QMutexLocker lock(&m_mutex);
    QList<structThrSql*> tasks;
    // The swap empties the queue in one step under the lock, so each task goes to exactly one
    // taker.
    tasks.swap(m_tasks);
    m_count.storeRelaxed(0);
    return tasks;
}

void VornSqlTaskQueue::wakeAll()
{
    QMutexLocker lock(&m_mutex);
    m_taskWait.wakeAll();
}

int VornSqlTaskQueue::size()
{
    QMutexLocker lock(&m_mutex);
    return m_count.loadRelaxed();
}

VornSqlTaskQueue::Stats VornSqlTaskQueue::stats()
{
    QMutexLocker lock(&m_mutex);
    Stats s;
    s.queued = m_count.loadRelaxed();
    s.finished = m_finished.loadRelaxed();
    const bool busy = m_busy.loadRelaxed() != 0;
    // One of the two times is always 0. A task taken 200 ms ago and still running shows currentMs
    // 200 and notUsedMs 0. The idle timer restarts at the taking, so after setIdle() notUsedMs
    // includes the task's run time unless restartIdleTimer() was called.
    s.notUsedMs = busy ? 0 : m_idleTimer.elapsed();
    s.currentMs = busy ? QDateTime::currentMSecsSinceEpoch() - m_taskStartMs : 0;
    return s;
}

void VornSqlTaskQueue::resetRun()
{
    m_finished.storeRelaxed(0);
    m_busy.storeRelaxed(0);
}

void VornSqlTaskQueue::restartIdleTimer()
{
    QMutexLocker lock(&m_mutex);
    m_idleTimer.restart();
}
