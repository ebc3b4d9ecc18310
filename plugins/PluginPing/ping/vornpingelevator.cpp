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

// A stale binding never matches: a deleted queue reads as null, and a
// queue out of the list is not compared.
VornPingQueue* VornPingElevator::boundQueueLocked(const PINGASK* task) const
{
    VornPingQueue* bound = task->queue.data();
    if (!bound)
        return nullptr;
    for (const QPointer<VornPingQueue>& queue : m_queues) {
        if (queue.data() == bound)
            return bound;
    }
    return nullptr;
}

VornPingQueue* VornPingElevator::findQueueLocked(const QString& name) const
{
    for (const QPointer<VornPingQueue>& queue : m_queues) {
        if (queue && queue->name() == name)
            return queue.data();
    }
    return nullptr;
}

VornPingQueue* VornPingElevator::routeLocked(PINGASK* task)
{
    VornPingQueue* queue = findQueueLocked(task->ipAddress);
    if (!queue) {
        queue = new VornPingQueue(task->ipAddress, this, task->debug);
        m_queues << queue;
        connect(queue, &VornPingQueue::serialQueue_idle, this, &VornPingElevator::serialQueue_idle);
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
            connect(queue, SIGNAL(started()), owner, SIGNAL(que_started()), Qt::UniqueConnection);
            connect(queue, SIGNAL(finished()), owner, SIGNAL(que_finished()), Qt::UniqueConnection);
        }
    }
    return queue->appendTask(task);
}

void VornPingElevator::froze(PINGASK* task, qint64 ms)
{
    QMutexLocker lock(&m_mutex);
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
    for (const QPointer<VornPingQueue>& queue : qAsConst(m_queues)) {
        if (queue)
            queue->removeTasks(owner);
    }
}

int VornPingElevator::counts()
{
    QMutexLocker lock(&m_mutex);
    return int(m_queues.size());
}

QStringList VornPingElevator::listUsePorts()
{
    QMutexLocker lock(&m_mutex);
    QStringList names;
    for (const QPointer<VornPingQueue>& queue : qAsConst(m_queues)) {
        if (queue)
            names << queue->name();
    }
    return names;
}

void VornPingElevator::clear_counters(const QString& name)
{
    QMutexLocker lock(&m_mutex);
    if (VornPingQueue* queue = findQueueLocked(name))
        queue->clear_counters();
}

QVariant VornPingElevator::all_counters(const QString& name)
{
    QMutexLocker lock(&m_mutex);
    VornPingQueue* queue = findQueueLocked(name);
    return queue ? queue->all_counters() : QVariant(QVariantMap());
}

void VornPingElevator::counters_all_clear()
{
    QMutexLocker lock(&m_mutex);
    for (const QPointer<VornPingQueue>& queue : qAsConst(m_queues)) {
        if (queue)
            queue->clear_counters();
    }
}

void VornPingElevator::haltAllQueues()
{
    QMutexLocker lock(&m_mutex);
    for (const QPointer<VornPingQueue>& queue : qAsConst(m_queues)) {
        if (queue)
            queue->go_stop();
    }
}

void VornPingElevator::removeAllQueues()
{
    haltAllQueues();
    QMutexLocker lock(&m_mutex);
    while (!m_queues.isEmpty()) {
        const QPointer<VornPingQueue> queue = m_queues.takeLast();
        if (!queue)
            continue;
        queue->stop();
        queue->deleteLater();
    }
}

bool VornPingElevator::retireIfIdle(VornPingQueue* queue)
{
    QMutexLocker lock(&m_mutex);
    for (int i = 0; i < m_queues.size(); ++i) {
        if (m_queues.at(i).data() != queue)
            continue;
        if (!queue->isIdle())
            return false;
        m_queues.removeAt(i);
        return true;
    }
    return false;
}
