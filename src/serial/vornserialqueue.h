#ifndef VORNSERIALQUEUE_H
#define VORNSERIALQUEUE_H

#include <QAtomicInt>
#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <memory>

#include "vornportcounters.h"

class QTimer;
class VornElevator;
class VornSerialInterface;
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

    QString portName() const { return m_portName; }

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
    friend class VornExchangeCycle;

    // Worker side. The next task's copy, or false to stop.
    bool getTask(PORTRASK* work);
    void closeIdlePort();
    void publishStatus(int status);
    void finishTask(const PORTRASK& work);
    void handBackFrozen(qint64 ms);
    // Waits, when the task asks for it, until its pre-write handlers ran,
    // and takes what they left to send; false when the task went meanwhile.
    bool prewrite(PORTRASK& work);
    void endOfThread();
    void removeAllTasks();
    void insertByPriority(PORTRASK* task);
    bool traces(const PORTRASK* task = nullptr) const;

    QPointer<VornElevator> m_elevator;
    QString m_portName;
    std::unique_ptr<VornSerialInterface> m_port;
    QAtomicInt m_stopFlag;
    QMutex m_tasksMutex;
    QWaitCondition m_tasksWait;
    QWaitCondition m_prewriteWait;
    QList<PORTRASK*> m_tasks;
    // The task being performed; cleared when it ends or goes.
    PORTRASK* m_current = nullptr;
    bool m_prewriteDone = false;
    bool m_threadEnding = false;
    bool m_retiring = false;
    QElapsedTimer m_idleClock;
    QElapsedTimer m_frozeClock;
    qint64 m_frozeMs = 0;
    VornPortCounters m_counters;
    qint32 m_packetNumber = 0;
    std::atomic<bool> m_trace;
    QTimer* m_idleTimer = nullptr;
};

#endif
