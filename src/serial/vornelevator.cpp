/*
 * Routes exchange tasks to one queue per port name and keeps the table of those queues, which the
 * mutex guards. A task's first offer finds or makes its queue and binds it to the task, so later
 * offers go straight to that queue and reach the table again only when it has retired. Idle queues
 * leave the table through takeIfIdle. Direct ports claim a name under the same mutex, so a claim
 * and the making of a queue cannot cross.
 */
#include "vornelevator.h"

#include "portrask.h"
#include "vornlog.h"
#include "vornopenports.h"
#include "vornserialclocks.h"
#include "vornserialcodes.h"
#include "vornserialqueue.h"

namespace {

QPointer<VornElevator>& elevatorSlot()
{
    // Built on first call, so code running earlier in static initialisation reads a null pointer
    // here, not an unconstructed one.
    static QPointer<VornElevator> elevator;
    return elevator;
}

} // namespace

// Made during static initialisation, before main, so every part of the
// program finds the same elevator.
struct VornElevatorMaker
{
    VornElevatorMaker() { elevatorSlot() = new VornElevator; }
};

static VornElevatorMaker s_elevatorMaker;

VornElevator::VornElevator()
{
    setObjectName(QStringLiteral("elevator"));
    // Queued signal connections can carry a PORTRASK argument only once its type name is
    // registered.
    qRegisterMetaType<PORTRASK>("PORTRASK");
}

VornElevator::~VornElevator()
{
    deleteAllQueues();
}

VornElevator* VornElevator::instance()
{
    return elevatorSlot().data();
}

VornSerialQueue* VornElevator::liveQueue(const PORTRASK* task)
{
    return static_cast<VornSerialQueue*>(task->queue.data());
}

VornSerialQueue* VornElevator::routeLocked(PORTRASK* task)
{
    // Checked before the table, so a name held by a direct port is refused without making a queue.
    if (VornOpenPorts::listOpenPorts().contains(task->portName))
        return nullptr;
    VornSerialQueue* queue = m_queues.find(task->portName);
    if (!queue) {
        queue = new VornSerialQueue(task->portName, this, task->debug);
        m_queues.add(task->portName, queue);
        connect(queue, &VornSerialQueue::serialQueue_idle, this, &VornElevator::serialQueue_idle);
    }
    task->queue = queue;
    return queue;
}

// The bound queue takes the task without the lock unless it has retired
// since (gone idle, not deleted yet): then the task is routed again.
bool VornElevator::appendTask(PORTRASK* task)
{
    using Offer = VornSerialQueue::Offer;
    if (VornSerialQueue* queue = liveQueue(task)) {
        const Offer outcome = queue->appendTask(task);
        if (outcome != Offer::Retired)
            return outcome == Offer::Queued;
    }
    {
        // takeIfIdle and deleteAllQueues retire queues under this same lock, so neither can come
        // between the routing and the offer.
        QMutexLocker lock(&m_queuesMutex);
        if (VornSerialQueue* queue = routeLocked(task))
            return queue->appendTask(task) == Offer::Queued;
    }
    // Told outside the lock: the task's handlers may route tasks again.
    VLOG(tr("порт %1 уже открыт в монопольном режиме").arg(task->portName), LogFailure);
    // Set before the notification, so completion handlers already see the failure.
    task->error = VornSerialCodes::OpenFailed;
    task->notifyCompletion(Qt::AutoConnection);
    return false;
}

// Falls back to routing when the task has no queue or its queue refuses, which may make a queue
// just to hold the freeze. On a port held by a direct port the call does nothing.
void VornElevator::froze(PORTRASK* task, qint64 ms)
{
    VornSerialQueue* bound = liveQueue(task);
    if (bound && bound->froze(ms))
        return;
    QMutexLocker lock(&m_queuesMutex);
    if (VornSerialQueue* queue = routeLocked(task))
        queue->froze(ms);
}

qint64 VornElevator::isFroze(PORTRASK* task)
{
    VornSerialQueue* queue = liveQueue(task);
    return queue ? queue->isFroze() : 0;
}

void VornElevator::removeTasks(QObject* taskObject)
{
    QMutexLocker lock(&m_queuesMutex);
    m_queues.forEach([taskObject](VornSerialQueue* queue) { queue->removeTasks(taskObject); });
}

bool VornElevator::takeIfIdle(VornSerialQueue* queue)
{
    QMutexLocker lock(&m_queuesMutex);
    // The order matters: only a queue still in the table is asked to retire, and only a retired
    // one is removed.
    return m_queues.holds(queue) && queue->retireIfIdleFor(VornSerialClocks::queueRemovalMs())
           && m_queues.remove(queue);
}

void VornElevator::haltAllQueues()
{
    QMutexLocker lock(&m_queuesMutex);
    m_queues.forEach([](VornSerialQueue* queue) { queue->go_stop(); });
}

void VornElevator::deleteAllQueues()
{
    // Called before locking because it takes the same non-recursive mutex; the other order would
    // deadlock.
    haltAllQueues();
    QMutexLocker lock(&m_queuesMutex);
    for (VornSerialQueue* queue : m_queues.takeAll()) {
        queue->stop();
        queue->retire();
    }
}

void VornElevator::counters_all_clear()
{
    QMutexLocker lock(&m_queuesMutex);
    m_queues.forEach([](VornSerialQueue* queue) { queue->clear_counters(); });
}

void VornElevator::clear_counters(const QString& portName)
{
    QMutexLocker lock(&m_queuesMutex);
    if (VornSerialQueue* queue = m_queues.find(portName))
        queue->clear_counters();
}

int VornElevator::queueCount()
{
    QMutexLocker lock(&m_queuesMutex);
    return m_queues.size();
}

QStringList VornElevator::queueNames()
{
    QMutexLocker lock(&m_queuesMutex);
    return m_queues.keys();
}

QVariant VornElevator::queueInfo(const QString& portName)
{
    QMutexLocker lock(&m_queuesMutex);
    VornSerialQueue* queue = m_queues.find(portName);
    return queue ? queue->all_counters() : QVariant(QVariantMap());
}

VornElevator::Claim VornElevator::claimForDirectPort(const QString& portName, QObject* owner)
{
    QMutexLocker lock(&m_queuesMutex);
    // A queue blocks the claim even with no tasks waiting, until takeIfIdle or deleteAllQueues
    // takes it out.
    if (m_queues.find(portName))
        return Claim::HeldByQueue;
    return VornOpenPorts::registerOpenPort(portName, owner) ? Claim::Taken : Claim::HeldByDirectPort;
}
