#ifndef VORNPINGQUEUE_H
#define VORNPINGQUEUE_H

#include <QAtomicInt>
#include <QElapsedTimer>
#include <QMutex>
#include <QThread>
#include <QVariant>
#include <QWaitCondition>

#include "vornfreeze.h"
#include "vornpingcounters.h"
#include "vorntasklist.h"

class QTimer;
class VornPingElevator;
struct PINGASK;

// One echo exchange: address, data size, time-out in ms, sequence number
// and trace flag; the round trip in ns or a negative failure code.
using VornPingExchange = qint64 (*)(const char*, quint16, quint32, quint16, bool);

// The worker of one ping target: its waiting tasks in priority order, the
// thread that performs them one exchange at a time, its freeze, its
// counters and the removal of the queue once it has been idle. The queue
// hands each task back to its owner by queued calls, or releases a script
// that waits for it. The thread is never terminated: a stop waits for the
// exchange in progress, which its own time-out bounds.
class VornPingQueue : public QThread
{
    Q_OBJECT

public:
    VornPingQueue(const QString& name, VornPingElevator* elevator, bool trace);
    ~VornPingQueue() override;

    const QString& name() const { return m_name; }

    bool appendTask(PINGASK* task);
    int tasksSize();
    // Takes the owner's waiting tasks out, and waits until the one being
    // performed, when it is the owner's, is done; its result is dropped.
    void removeTasks(QObject* owner);
    void froze(qint64 ms);
    qint64 isFroze();
    void clear_counters();
    QVariant all_counters();
    // Whether nothing was added or taken for longer than the idle limit.
    bool isIdle();

    // Asks the thread to end and returns.
    void go_stop();
    // Asks the thread to end and waits until it has.
    void stop();

    // The exchange every queue performs; null restores the ICMP one.
    static void setExchange(VornPingExchange exchange);

protected slots:
    void test_idle();
    void go_start();

protected:
    void run() override;

private:
    PINGASK* getTask();
    void performTask(PINGASK* task);
    void exchange(PINGASK* task);
    void handBackFrozen(PINGASK* task, qint64 ms);
    // False when the task was cancelled or the queue stops before the
    // owner's pre-write handlers have run.
    bool setPrewrited(PINGASK* task, bool waitForOwner);
    bool prewriteAbandoned();
    void setPerformed(PINGASK* task);
    void finishCurrentLocked();
    // Under m_mutex: ends a task that leaves without an exchange.
    void release(PINGASK* task, int error);
    void removeAllTasks();
    bool stopRequested() const { return m_stop.loadAcquire() != 0; }
    int waitSliceMs() const;

    VornPingElevator* const m_elevator;
    QAtomicInt m_stop = 0;
    const QString m_name;
    // Trace flag of the task that made the queue, for the queue's life.
    const bool m_trace;
    QTimer* m_idleTimer = nullptr;

    // m_mutex guards the list, the current task and the idle clock.
    QMutex m_mutex;
    QWaitCondition m_wait;
    QWaitCondition m_handedBack;
    VornTaskList<PINGASK> m_tasks;
    PINGASK* m_current = nullptr;
    bool m_cancelCurrent = false;
    QElapsedTimer m_idle;

    VornFreeze m_freeze;

    VornPingCounters m_counters;
};

#endif
