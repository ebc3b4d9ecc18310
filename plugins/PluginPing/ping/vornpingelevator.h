#ifndef VORNPINGELEVATOR_H
#define VORNPINGELEVATOR_H

#include <QMutex>
#include <QObject>
#include <QVariant>

#include "vornqueuetable.h"

class VornPingQueue;
struct PINGASK;

// The one dispatcher of ping tasks in the process: every task goes to the
// one queue of its target text, whatever post or script thread it comes
// from. Queues are reached only through it, under its lock, and leave its
// list before they are deleted, so no task reaches a queue that is going.
class VornPingElevator : public QObject
{
    Q_OBJECT

public:
    explicit VornPingElevator(QObject* parent = nullptr);
    ~VornPingElevator() override;

    // The process-wide dispatcher, null once it is gone.
    static VornPingElevator* elevator();

    bool appendTask(PINGASK* task);
    void froze(PINGASK* task, qint64 ms);
    qint64 isFroze(PINGASK* task);
    // The waiting tasks of the task's queue, 0 when it has none.
    int tasksSize(PINGASK* task);
    // The owner's tasks out of the task's queue only.
    void removeBoundTasks(PINGASK* task, QObject* owner);
    // The owner's tasks out of every queue.
    void removeTasks(QObject* owner);

    void clear_counters(const QString& name);
    QVariant all_counters(const QString& name);
    void counters_all_clear();

    void haltAllQueues();
    void removeAllQueues();
    // Takes an idle queue out of the list; false when it is not idle (a
    // task came meanwhile) or not listed.
    bool retireIfIdle(VornPingQueue* queue);

private:
    VornPingQueue* boundQueueLocked(const PINGASK* task) const;
    VornPingQueue* routeLocked(PINGASK* task);

    QMutex m_mutex;
    VornQueueTable<VornPingQueue> m_queues;
};

#endif
