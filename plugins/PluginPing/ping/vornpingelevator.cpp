/*
 * Sends each ping task to the queue kept for its target text, making that queue when the text is
 * first seen. The chosen queue is remembered in the task, so later calls skip the lookup as long
 * as the table still lists it. Calls that use the table hold m_mutex until they are done with the
 * queue, which keeps retireIfIdle from removing it halfway.
 */
#include "vornpingelevator.h"

#include "pingask.h"
#include "vornpingqueue.h"

namespace {

// The dispatcher of the plug-in file: made when the file loads, and gone,
// with its queue threads stopped, when the file's statics are destroyed,
// before the code the threads run could go away.
struct ElevatorOfTheFile
{
    ElevatorOfTheFile()
        : elevator(new VornPingElevator(nullptr))
    {
    }
    ~ElevatorOfTheFile() { delete elevator.data(); }

    QPointer<VornPingElevator> elevator;
};

ElevatorOfTheFile g_object_elevator;

} // namespace

VornPingElevator::VornPingElevator(QObject* parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("elevator"));
    qRegisterMetaType<PINGASK>("PINGASK");
}

VornPingElevator::~VornPingElevator()
{
    removeAllQueues();
}

VornPingElevator* VornPingElevator::elevator()
{
    return g_object_elevator.elevator.data();
}

// A retired queue may live on for a while after leaving the table, so a non-null pointer in the
// task is no proof; the table decides. The caller holds m_mutex.
VornPingQueue* VornPingElevator::boundQueueLocked(const PINGASK* task) const
{
    VornPingQueue* bound = task->queue.data();
    return m_queues.holds(bound) ? bound : nullptr;
}

VornPingQueue* VornPingElevator::routeLocked(PINGASK* task)
{
    // The key is the text as written, so two spellings of one host get two queues.
    VornPingQueue* queue = m_queues.find(task->ipAddress);
    if (!queue) {
        queue = new VornPingQueue(task->ipAddress, this, task->debug);
        m_queues.add(task->ipAddress, queue);
    }
    task->queue = queue;
    return queue;
}

bool VornPingElevator::appendTask(PINGASK* task)
{
    QMutexLocker lock(&m_mutex);
    VornPingQueue* queue = boundQueueLocked(task);
    if (!queue) {
        queue = routeLocked(task);
        if (QObject* owner = task->owner.data()) {
            // An owner with several tasks for one target comes here once per task; the unique
            // connection keeps its signals from firing repeatedly.
            connect(queue, SIGNAL(started()), owner, SIGNAL(que_started()), Qt::UniqueConnection);
            connect(queue, SIGNAL(finished()), owner, SIGNAL(que_finished()), Qt::UniqueConnection);
        }
    }
    return queue->appendTask(task);
}

void VornPingElevator::froze(PINGASK* task, qint64 ms)
{
    QMutexLocker lock(&m_mutex);
    // A freeze may come before the first task, so a missing queue is made here, whereas isFroze
    // and tasksSize answer 0 without making one.
    VornPingQueue* queue = boundQueueLocked(task);
    (queue ? queue : routeLocked(task))->froze(ms);
}

qint64 VornPingElevator::isFroze(PINGASK* task)
{
    QMutexLocker lock(&m_mutex);
    VornPingQueue* queue = boundQueueLocked(task);
    return queue ? queue->isFroze() : 0;
}

int VornPingElevator::tasksSize(PINGASK* task)
{
    QMutexLocker lock(&m_mutex);
    VornPingQueue* queue = boundQueueLocked(task);
    return queue ? queue->tasksSize() : 0;
}

void VornPingElevator::removeBoundTasks(PINGASK* task, QObject* owner)
{
    QMutexLocker lock(&m_mutex);
    if (VornPingQueue* queue = boundQueueLocked(task))
        queue->removeTasks(owner);
}

void VornPingElevator::removeTasks(QObject* owner)
{
    QMutexLocker lock(&m_mutex);
    m_queues.forEach([owner](VornPingQueue* queue) { queue->removeTasks(owner); });
}

void VornPingElevator::clear_counters(const QString& name)
{
    QMutexLocker lock(&m_mutex);
    if (VornPingQueue* queue = m_queues.find(name))
        queue->clear_counters();
}

QVariant VornPingElevator::all_counters(const QString& name)
{
    QMutexLocker lock(&m_mutex);
    VornPingQueue* queue = m_queues.find(name);
    return queue ? queue->all_counters() : QVariant(QVariantMap());
}

void VornPingElevator::counters_all_clear()
{
    QMutexLocker lock(&m_mutex);
    m_queues.forEach([](VornPingQueue* queue) { queue->clear_counters(); });
}

void VornPingElevator::haltAllQueues()
{
    QMutexLocker lock(&m_mutex);
    m_queues.forEach([](VornPingQueue* queue) { queue->go_stop(); });
}

void VornPingElevator::removeAllQueues()
{
    // Every queue is halted before the loop waits for the first one. The call stays outside the
    // lock below, since it takes the same non-recursive mutex.
    haltAllQueues();
    QMutexLocker lock(&m_mutex);
    for (VornPingQueue* queue : m_queues.takeAll()) {
        queue->stop();
        queue->deleteLater();
    }
}

bool VornPingElevator::retireIfIdle(VornPingQueue* queue)
{
    QMutexLocker lock(&m_mutex);
    // Testing and removing under the lock that appendTask holds means no task can slip in between
    // them.
    return m_queues.holds(queue) && queue->isIdle() && m_queues.remove(queue);
}
