#ifndef VORNELEVATOR_H
#define VORNELEVATOR_H

#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QVariant>

#include "vornqueuetable.h"

class VornSerialQueue;
struct PORTRASK;

// The one dispatcher of serial exchange tasks in the process: every task
// goes to the one queue of its port, whatever post it comes from. A port
// held by a direct port object gets no queue, and a port with a queue is
// refused to direct port objects. Made before main runs, never deleted.
class VornElevator : public QObject
{
    Q_OBJECT

public:
    // Null when no elevator exists.
    static VornElevator* instance();

    bool appendTask(PORTRASK* task);
    void froze(PORTRASK* task, qint64 ms);
    qint64 isFroze(PORTRASK* task);
    void removeTasks(QObject* taskObject);
    // Takes the queue out when it is in the table and still idle past the
    // removal time, retiring it at one with the offers of tasks, so none
    // comes to it afterwards; true when it did.
    bool takeIfIdle(VornSerialQueue* queue);
    void haltAllQueues();
    void deleteAllQueues();
    void counters_all_clear();
    void clear_counters(const QString& portName);
    int queueCount();
    QStringList queueNames();
    QVariant queueInfo(const QString& portName);

    // A direct port object takes a port for itself, atomically with the
    // routing of tasks.
    enum class Claim { Taken, HeldByDirectPort, HeldByQueue };
    Claim claimForDirectPort(const QString& portName, QObject* owner);

signals:
    void serialQueue_idle(const QString& portName);

private:
    VornElevator();
    ~VornElevator() override;
    friend struct VornElevatorMaker;

    static VornSerialQueue* liveQueue(const PORTRASK* task);
    // Under the lock: the task's queue, made when missing; null when a
    // direct port object holds the port.
    VornSerialQueue* routeLocked(PORTRASK* task);

    QMutex m_queuesMutex;
    VornQueueTable<VornSerialQueue> m_queues;
};

#endif
