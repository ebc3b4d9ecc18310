#ifndef VORNWORKERQUEUE_H
#define VORNWORKERQUEUE_H

#include <QElapsedTimer>
#include <QMetaObject>
#include <QMutex>
#include <QObject>
#include <QThread>
#include <QWaitCondition>

#include "vornfreeze.h"
#include "vornstoprequest.h"
#include "vorntasklist.h"
#include "vornwakeup.h"

// The worker thread of one queue of keyed tasks (a serial port's, a ping
// target's): the waiting tasks in priority order, the one being performed,
// the freeze, the stop and the idle clock. A new task reaches a waiting
// worker through a wake-up descriptor beside the stop's. The worker performs
// the copy taken when the task was offered, never the owner's task while
// its owner may change it, and hands the outcome back under the lock only while
// the task is still its current one, so a task that is cancelled or whose
// owner goes meanwhile is never written to again, and nobody waits for the
// worker to let go of it. What a task is, how it is performed and how its
// owner hears of it are the queue's own: the hooks below, each called under
// the lock unless it says otherwise.
template <typename Task>
class VornWorkerQueue : public QThread
{
public:
    // Retired: the queue takes no more tasks; the task goes to another.
    enum class Offer { Queued, Performing, AlreadyQueued, Retired };
    struct Offered
    {
        Offer outcome;
        // The tasks waiting when the offer was refused.
        int waiting;
        // The thread has ended and must start again for the task.
        bool restart;
    };
    // Why a task leaves the list without being performed.
    enum class Release { Overflow, Aborted };

    int tasksSize()
    {
        QMutexLocker lock(&m_mutex);
        return m_tasks.size();
    }
    // False when the queue has retired: the freeze is another queue's.
    bool froze(qint64 ms)
    {
        QMutexLocker lock(&m_mutex);
        if (m_life == Life::Retired)
            return false;
        m_freeze.set(ms);
        return true;
    }
    qint64 isFroze() { return m_freeze.left(); }
    qint64 freezeLength() const { return m_freeze.length(); }
    qint64 idleMs()
    {
        QMutexLocker lock(&m_mutex);
        return m_idleClock.elapsed();
    }

    // Asks the thread to end and returns.
    void go_stop()
    {
        QMutexLocker lock(&m_mutex);
        m_stop.request();
        m_prewriteWait.wakeAll();
    }

    // The owner of the task has run its pre-write handlers.
    void prewriteHandled(const Task* task)
    {
        QMutexLocker lock(&m_mutex);
        if (task != m_current)
            return;
        // Taken here, on the owner's thread: its script goes on with the
        // task once the handlers ran.
        m_prewriteLeft = *task;
        m_prewriteDone = true;
        m_prewriteWait.wakeAll();
    }

    // Takes the owner's waiting tasks out, and the current task when it is
    // the owner's or its owner is gone; true for the latter, whose outcome
    // is then dropped.
    bool removeTasksOf(const QObject* owner)
    {
        QMutexLocker lock(&m_mutex);
        m_tasks.takeOwnedBy(owner);
        if (!m_current)
            return false;
        const QObject* currentOwner = ownerOf(*m_current);
        if (currentOwner && currentOwner != owner)
            return false;
        m_current = nullptr;
        m_prewriteWait.wakeAll();
        return true;
    }

    // Retires the queue when nothing was added or taken for more than ms,
    // at one with the offers, so no task comes to it afterwards; true when
    // it did. retire() then has it deleted.
    bool retireIfIdleFor(qint64 ms)
    {
        QMutexLocker lock(&m_mutex);
        if (m_life == Life::Retired || m_idleClock.elapsed() <= ms)
            return false;
        m_life = Life::Retired;
        return true;
    }

    // The queue deletes itself once its thread has ended, and starts no more.
    void retire()
    {
        {
            QMutexLocker lock(&m_mutex);
            m_life = Life::Retired;
        }
        QObject::connect(this, &QThread::finished, this, &QObject::deleteLater);
        if (!isRunning())
            deleteLater();
    }

protected:
    explicit VornWorkerQueue(QObject* parent)
        : QThread(parent)
    {
        m_idleClock.start();
    }

    virtual QObject* ownerOf(const Task& task) const = 0;
    virtual int priorityOf(const Task& task) const = 0;
    // The task joins the list: its progress starts afresh.
    virtual void admit(Task& task) = 0;
    // The worker takes the task: called on the owner's task and on the
    // copy it performs.
    virtual void take(Task& task) = 0;
    // The task leaves without being performed; its owner is told.
    virtual void release(Task& task, Release why) = 0;
    virtual qint64 waitSliceNs() const = 0;
    // No task came within a slice.
    virtual void waitExpired(qint64 idleMs) { Q_UNUSED(idleMs) }
    // On the thread, without the lock: its start, each task (false ends the
    // thread) and its end, after the waiting tasks were released.
    virtual void threadBegins() {}
    virtual bool perform(Task& work) = 0;
    virtual void threadEnds() {}
    // The task is handed back for the ms left of a freeze.
    virtual void noteFrozen(const Task& work, qint64 ms) { Q_UNUSED(work) Q_UNUSED(ms) }

    VornStopRequest& stopRequest() { return m_stop; }

    // Starts the thread with a fresh stop request; a stop asked after this
    // is not lost. A retired queue starts no more.
    void startThread()
    {
        {
            QMutexLocker lock(&m_mutex);
            if (m_life == Life::Retired)
                return;
            m_life = Life::Serving;
        }
        m_stop.clear();
        start(QThread::HighPriority);
    }

    // Asks the thread to end and waits for it up to ms; true when it ended.
    bool stopWithin(int ms)
    {
        m_stop.request();
        quit();
        QElapsedTimer clock;
        clock.start();
        while (isRunning() && clock.elapsed() < ms) {
            go_stop();
            wait(kLookMs);
        }
        return !isRunning();
    }

    Offered offer(Task* task)
    {
        Offered offered {Offer::Queued, 0, false};
        {
            QMutexLocker lock(&m_mutex);
            if (m_life == Life::Retired)
                return {Offer::Retired, m_tasks.size(), false};
            if (task == m_current)
                return {Offer::Performing, m_tasks.size(), false};
            if (m_tasks.contains(task))
                return {Offer::AlreadyQueued, m_tasks.size(), false};
            for (Task* dropped : m_tasks.makeRoom())
                release(*dropped, Release::Overflow);
            admit(*task);
            m_tasks.insert(task, priorityOf(*task), ownerOf(*task));
            m_idleClock.start();
            offered.restart = m_life == Life::Ended || (m_life == Life::Serving && !isRunning());
        }
        // Raised once the lock is free, so the worker it wakes takes the
        // task without waiting for the lock.
        m_taskArrived.raise();
        return offered;
    }

    // Every waiting task leaves, its owner told.
    void releaseAll()
    {
        QMutexLocker lock(&m_mutex);
        for (Task* task : m_tasks.takeAll()) {
            if (ownerOf(*task))
                release(*task, Release::Aborted);
        }
    }

    // Writes into the current task while it is one.
    template <typename Write>
    void updateCurrent(Write write)
    {
        QMutexLocker lock(&m_mutex);
        if (m_current)
            write(*m_current);
    }

    // The outcome goes into the current task, when it still is one and its
    // owner is there; the worker touches the task no more.
    template <typename Write>
    void handBack(Write write)
    {
        QMutexLocker lock(&m_mutex);
        Task* task = m_current;
        m_current = nullptr;
        if (task && ownerOf(*task))
            write(*task);
    }

    // The current task goes back to its owner until the freeze is over.
    void handBackFrozen(qint64 ms)
    {
        handBack([ms, this](Task& task) {
            QMetaObject::invokeMethod(ownerOf(task), "setFroze", Qt::QueuedConnection, Q_ARG(qint64, ms));
        });
    }

    // Asks the owner to run its pre-write handlers and, when waitForOwner,
    // waits until they ran and lets takeLeft read the task as they left it;
    // false when the task went or the queue stops first.
    template <typename TakeLeft>
    bool prewrite(bool waitForOwner, TakeLeft takeLeft)
    {
        QMutexLocker lock(&m_mutex);
        QObject* owner = m_current ? ownerOf(*m_current) : nullptr;
        if (!owner)
            return false;
        m_prewriteDone = false;
        QMetaObject::invokeMethod(owner, "setPrewrited", Qt::QueuedConnection);
        if (!waitForOwner)
            return true;
        // Waited for here rather than by a blocking queued call: the owner's
        // thread may itself be stopping the queue or cancelling the task.
        while (!m_prewriteDone && m_current && !m_stop.stopped())
            m_prewriteWait.wait(&m_mutex, kLookMs);
        if (!m_current || !m_prewriteDone)
            return false;
        takeLeft(static_cast<const Task&>(m_prewriteLeft));
        return true;
    }

    void run() override
    {
        {
            QMutexLocker lock(&m_mutex);
            m_idleClock.start();
            m_current = nullptr;
        }
        m_freeze.restartClock();
        threadBegins();
        while (!m_stop.stopped()) {
            Task work;
            if (!takeNext(work))
                continue;
            const qint64 frozen = m_freeze.left();
            if (frozen > 0) {
                noteFrozen(work, frozen);
                handBackFrozen(frozen);
                continue;
            }
            if (!perform(work))
                break;
        }
        {
            QMutexLocker lock(&m_mutex);
            if (m_life == Life::Serving)
                m_life = Life::Ended;
            m_current = nullptr;
        }
        releaseAll();
        threadEnds();
    }

private:
    // How often a wait for a thread or for pre-write handlers looks at the
    // stop and at the task.
    static constexpr int kLookMs = 50;

    enum class Life { Serving, Ended, Retired };

    // The next task's copy, or false to look at the stop again.
    bool takeNext(Task& work)
    {
        QMutexLocker lock(&m_mutex);
        while (m_tasks.isEmpty()) {
            lock.unlock();
            const bool woken = VornWakeUp::sleepForEither(m_taskArrived, m_stop.wake(), waitSliceNs());
            if (woken) {
                m_taskArrived.lower();
                // A stop raises its flag before the wake-up, so the flag read
                // below sees it; a wake-up whose stop a new start cleared must
                // not keep this loop spinning.
                m_stop.wake().lower();
            }
            lock.relock();
            if (m_stop.stopped())
                return false;
            if (!m_tasks.isEmpty() || woken)
                continue;
            waitExpired(m_idleClock.elapsed());
        }
        Task* task = m_tasks.takeFirst(work);
        take(*task);
        take(work);
        m_current = task;
        m_prewriteDone = false;
        m_idleClock.start();
        return true;
    }

    QMutex m_mutex;
    VornWakeUp m_taskArrived;
    VornStopRequest m_stop;
    QWaitCondition m_prewriteWait;
    VornTaskList<Task> m_tasks;
    Task* m_current = nullptr;
    bool m_prewriteDone = false;
    // The current task as its pre-write handlers left it.
    Task m_prewriteLeft;
    VornFreeze m_freeze;
    Life m_life = Life::Serving;
    QElapsedTimer m_idleClock;
};

#endif
