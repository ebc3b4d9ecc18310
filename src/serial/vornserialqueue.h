#ifndef VORNSERIALQUEUE_H
#define VORNSERIALQUEUE_H

#include <QElapsedTimer>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QWaitCondition>

#include "vornfreeze.h"
#include "vornqueuestate.h"
#include "vorntasklist.h"
#include "vornwakeup.h"

class QTimer;
class VornElevator;
class VornExchangeCycle;
struct PORTRASK;

// The worker of one serial port: waiting tasks in priority order, the one
// thread that runs their exchanges on the port, the closing of an idle port
// and the removal of an idle queue, and the port's counters. The elevator
// makes one per port name. The worker runs each exchange on a copy of its
// task and hands the results back under the task lock, so a task that is
// cancelled or destroyed meanwhile is never written to again.
class VornSerialQueue : public QThread
{
    Q_OBJECT

public:
    VornSerialQueue(const QString& portName, VornElevator* elevator, bool trace);
    ~VornSerialQueue() override;

    QString portName() const { return m_state.portName; }

    void go_stop();
    // Asks the thread to end and waits up to 3 s; a thread still in a device
    // call then is left to end by itself, never terminated.
    void stop();
    bool appendTask(PORTRASK* task);
    void removeTasks(QObject* taskObject);
    int tasksSize();
    void froze(qint64 ms);
    qint64 isFroze();
    void clear_counters();
    QVariant all_counters();
    // The task object has run its pre-write handlers.
    void prewriteHandled(const PORTRASK* task);
    // Deletes the queue once its thread has ended.
    void retire();

signals:
    void serialQueue_idle(const QString& portName);

public slots:
    void test_idle();
    void go_start();

protected:
    void run() override;

private:
    // The exchange thread's side.
    // The thread body begins: clocks restarted, no current task, no stop.
    void cycleStarted();
    // The next task's copy, or false to stop.
    bool getTask(PORTRASK* work);
    // Takes the task through the cycle's steps; false when the thread ends.
    bool perform(VornExchangeCycle& cycle, PORTRASK& work);
    void publishStatus(int status);
    void finishTask(const PORTRASK& work);
    // The current task goes back to its object until the freeze is over.
    void handBackFrozen(const PORTRASK& work, qint64 ms);
    // Waits, when the task asks for it, until its pre-write handlers ran,
    // and takes what they left to send; false when the task went meanwhile.
    bool prewrite(PORTRASK& work);
    bool traces(const PORTRASK* task = nullptr) const;
    void closeIdlePort();
    void endOfThread();
    void removeAllTasks();
    // Under the task lock: the task joins the list, the last ones dropped
    // when it is full.
    void queueTask(PORTRASK* task);

    QPointer<VornElevator> m_elevator;
    VornQueueState m_state;
    QMutex m_tasksMutex;
    // Raised once a task is in the list and the task lock is free again,
    // so the worker it wakes takes the task without waiting for the lock.
    VornWakeUp m_taskArrived;
    QWaitCondition m_prewriteWait;
    VornTaskList<PORTRASK> m_tasks;
    // The task being performed; cleared when it ends or goes.
    PORTRASK* m_current = nullptr;
    bool m_prewriteDone = false;
    bool m_threadEnding = false;
    bool m_retiring = false;
    QElapsedTimer m_idleClock;
    VornFreeze m_freeze;
    QTimer* m_idleTimer = nullptr;
};

#endif
