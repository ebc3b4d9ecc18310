#ifndef VORNSERIALQUEUE_H
#define VORNSERIALQUEUE_H

#include <QPointer>

#include <memory>

#include "portrask.h"
#include "vornqueuestate.h"
#include "vornworkerqueue.h"

class QTimer;
class VornElevator;
class VornExchangeCycle;

// The worker of one serial port: the exchanges of its tasks on the port, one
// at a time through the exchange cycle, the closing of an idle port and the
// removal of an idle queue, and the port's counters. The elevator makes one
// per port name.
class VornSerialQueue : public VornWorkerQueue<PORTRASK>
{
    Q_OBJECT

public:
    VornSerialQueue(const QString& portName, VornElevator* elevator, bool trace);
    ~VornSerialQueue() override;

    void go_stop();
    // Asks the thread to end and waits up to 3 s; a thread still in a device
    // call then is left to end by itself, never terminated.
    void stop();
    Offer appendTask(PORTRASK* task);
    void removeTasks(QObject* taskObject);
    void clear_counters();
    QVariant all_counters();

signals:
    void serialQueue_idle(const QString& portName);

public slots:
    void test_idle();
    void go_start();

private:
    QObject* ownerOf(const PORTRASK& task) const override { return task.taskObject.data(); }
    int priorityOf(const PORTRASK& task) const override { return task.priority; }
    void admit(PORTRASK& task) override;
    void take(PORTRASK& task) override;
    void release(PORTRASK& task, Release why) override;
    qint64 waitSliceNs() const override;
    void waitExpired(qint64 idleMs) override;
    void threadBegins() override;
    // Takes the task through the cycle's steps; false when the thread ends.
    bool perform(PORTRASK& work) override;
    void threadEnds() override;
    void noteFrozen(const PORTRASK& work, qint64 ms) override;

    void finishTask(const PORTRASK& work);
    bool traces(const PORTRASK* task = nullptr) const;
    void closeIdlePort();
    void logRefusal(const PORTRASK* task, const Offered& offered);

    QPointer<VornElevator> m_elevator;
    VornQueueState m_state;
    // Made on the thread at each start.
    std::unique_ptr<VornExchangeCycle> m_cycle;
    QTimer* m_idleTimer = nullptr;
};

#endif
