#include "vornserialqueue.h"

#include <QTimer>

#include "portrask.h"
#include "vornelevator.h"
#include "vornexchangecycle.h"
#include "vornlog.h"
#include "vornserialclocks.h"
#include "vornserialcodes.h"
#include "vornserialinterface.h"
#include "vornserialwaits.h"
#include "vorntrace.h"

namespace {

constexpr int kStartWaitMs = 1500;
constexpr int kStopWaitMs = 3000;
constexpr int kStopSliceMs = 50;
constexpr int kRemovalMarginMs = 100;
constexpr int kTaskWaitMs = 333;
constexpr int kTracedTaskWaitMs = 999;
constexpr qint64 kNsPerMs = 1000000;
constexpr int kIdleLogThreshold = 3;
constexpr int kStartLevel = 3;
constexpr int kDuplicateCountLevel = 1;
constexpr int kIdleLevel = 1;

QString lastPathElement(const QString& path)
{
    return path.split(QLatin1Char('/')).last().split(QLatin1Char('\\')).last();
}

QString taskName(const PORTRASK* task)
{
    return task->taskObject ? task->taskObject->objectName() : QString();
}

quint8 firstByte(const PORTRASK* task)
{
    return task->writeData.isEmpty() ? 0 : quint8(task->writeData.at(0));
}

} // namespace

VornSerialQueue::VornSerialQueue(const QString& portName, VornElevator* elevator, bool trace)
    : QThread(elevator && elevator->thread() == QThread::currentThread() ? elevator : nullptr)
    , m_elevator(elevator)
    , m_state(portName, trace)
{
    m_idleClock.start();
    m_idleTimer = new QTimer(this);
    connect(m_idleTimer, &QTimer::timeout, this, &VornSerialQueue::test_idle);
    m_idleTimer->start(VornSerialClocks::idleCloseMs());
    setObjectName(QStringLiteral("sq_") + lastPathElement(portName));
    go_start();
}

// Tasks still waiting end with an error: no script waits for them in vain.
VornSerialQueue::~VornSerialQueue()
{
    delete m_idleTimer;
    m_idleTimer = nullptr;
    if (isRunning())
        stop();
    wait();
    if (m_state.port->isOpen())
        m_state.port->close();
    removeAllTasks();
}

bool VornSerialQueue::traces(const PORTRASK* task) const
{
    return m_state.trace.load() || (task && task->debug);
}

void VornSerialQueue::go_start()
{
    if (isRunning())
        return;
    {
        QMutexLocker lock(&m_tasksMutex);
        m_threadEnding = false;
    }
    start(QThread::HighPriority);
    // No events are handled here: the caller may hold the elevator lock.
    const bool running = VornSerialWaits::waitUntilRunning(this, kStartWaitMs, m_state.stopFlag, false);
    const QString head = tr("запуск обмена") + QStringLiteral(": ");
    if (running)
        VLOG(head + tr("успешно"), kStartLevel);
    else
        VLOG(head + tr("с ошибкой"), LogFailure);
}

void VornSerialQueue::go_stop()
{
    if (traces())
        VORN_TRACE_PLAIN << '\t' << m_state.portName << "go_stop";
    QMutexLocker lock(&m_tasksMutex);
    m_state.requestStop();
    m_prewriteWait.wakeAll();
}

void VornSerialQueue::stop()
{
    if (traces())
        VORN_TRACE_PLAIN << '\t' << m_state.portName << "stop";
    if (!isRunning())
        return;
    m_state.requestStop();
    quit();
    QElapsedTimer clock;
    clock.start();
    while (isRunning() && clock.elapsed() < kStopWaitMs) {
        {
            QMutexLocker lock(&m_tasksMutex);
            m_state.requestStop();
            m_prewriteWait.wakeAll();
        }
        wait(kStopSliceMs);
    }
    if (!isRunning()) {
        VLOG(tr("остановка обмена"), kStartLevel);
        return;
    }
    // Terminating it could leave a lock held; it stops at its next look
    // at the flag, and its tasks end now.
    VLOG(tr("остановка обмена") + QStringLiteral(": ") + tr("принудительно"), LogError);
    clear_counters();
    removeAllTasks();
}

bool VornSerialQueue::appendTask(PORTRASK* task)
{
    bool accepted = false;
    bool restart = false;
    {
        QMutexLocker lock(&m_tasksMutex);
        if (task == m_current) {
            VLOG(tr("задание %1 в текущий момент выполняется").arg(taskName(task))
                     + QString::asprintf(": 0x%02X", firstByte(task))
                     + QStringLiteral(" (%1)").arg(VornSerialCodes::statusText(task->status)),
                 LogError);
            return false;
        }
        if (m_tasks.contains(task)) {
            VLOG(tr("количество заданий в очереди: %1").arg(m_tasks.size()), kDuplicateCountLevel);
            VLOG(tr("задание %1 уже есть в очереди").arg(taskName(task)), LogError);
        } else {
            queueTask(task);
            accepted = true;
            restart = !m_retiring && (m_threadEnding || !isRunning());
        }
    }
    m_taskArrived.raise();
    // A thread that has ended (a stop, a port held by a direct object)
    // starts again for the new task.
    if (restart) {
        wait(kStopWaitMs);
        go_start();
    }
    return accepted;
}

void VornSerialQueue::queueTask(PORTRASK* task)
{
    for (PORTRASK* dropped : m_tasks.makeRoom()) {
        dropped->error = VornSerialCodes::QueueOverflow;
        m_state.counters.addOutcome(false);
        dropped->notifyCompletion(Qt::QueuedConnection);
    }
    task->waitFlag.fetchAndStoreOrdered(PORTRASK::NoWaiter);
    task->status = VornSerialCodes::NotRun;
    task->error = VornSerialCodes::Ok;
    m_tasks.insert(task, task->priority, task->taskObject.data());
    m_idleClock.start();
    if (traces(task))
        VORN_TRACE_PLAIN << '\t' << "new task: size" << task->writeData.size() << "b"
                         << QString::asprintf("0x%02X", firstByte(task));
}

bool VornSerialQueue::getTask(PORTRASK* work)
{
    QMutexLocker lock(&m_tasksMutex);
    while (m_tasks.isEmpty()) {
        lock.unlock();
        const qint64 waitNs = qint64(traces() ? kTracedTaskWaitMs : kTaskWaitMs) * kNsPerMs;
        const bool woken = VornWakeUp::sleepForEither(m_taskArrived, m_state.wake, waitNs);
        if (woken) {
            m_taskArrived.lower();
            // A stop raises its flag before the wake-up, so the flag read
            // below sees it; a wake-up whose stop a new cycle cleared must
            // not keep this loop spinning.
            m_state.wake.lower();
        }
        lock.relock();
        if (m_state.stopped())
            return false;
        if (!m_tasks.isEmpty() || woken)
            continue;
        if (traces())
            VORN_TRACE_PLAIN << '\t' << "wait" << m_idleClock.elapsed();
        if (m_idleClock.elapsed() >= VornSerialClocks::idleCloseMs() && m_state.port->isOpen())
            closeIdlePort();
    }
    PORTRASK* task = m_tasks.takeFirst();
    task->readData.clear();
    task->status = VornSerialCodes::Taken;
    task->error = VornSerialCodes::Ok;
    m_current = task;
    m_prewriteDone = false;
    m_idleClock.start();
    *work = *task;
    return true;
}

void VornSerialQueue::closeIdlePort()
{
    if (traces())
        VORN_TRACE_PLAIN << '\t' << "--close port" << m_state.portName;
    if (logThreshold() > kIdleLogThreshold)
        VLOG(tr("очередь простаивает: %1").arg(tr("порт закрыт")), kStartLevel);
    m_state.port->close();
}

void VornSerialQueue::publishStatus(int status)
{
    QMutexLocker lock(&m_tasksMutex);
    if (m_current)
        m_current->status = status;
}

void VornSerialQueue::finishTask(const PORTRASK& work)
{
    QMutexLocker lock(&m_tasksMutex);
    PORTRASK* task = m_current;
    m_current = nullptr;
    if (!task || !task->taskObject)
        return;
    if (m_state.trace.load() && work.error != 0)
        VORN_TRACE_PLAIN << '\t' << "ERR task: " << work.error << taskName(task);
    task->readData = work.readData;
    task->status = work.status;
    task->error = work.error;
    task->num_packet = work.num_packet;
    task->cmd_packet = work.cmd_packet;
    task->cntBytesToRead = work.cntBytesToRead;
    m_state.counters.addOutcome(work.error == 0);
    task->notifyCompletion(Qt::QueuedConnection);
}

void VornSerialQueue::handBackFrozen(const PORTRASK& work, qint64 ms)
{
    QMutexLocker lock(&m_tasksMutex);
    if (work.debug)
        VORN_TRACE_PLAIN << '\t' << QStringLiteral("frozen %1: wait %2").arg(m_freeze.length()).arg(ms);
    PORTRASK* task = m_current;
    m_current = nullptr;
    if (task && task->taskObject)
        QMetaObject::invokeMethod(task->taskObject.data(), "setFroze", Qt::QueuedConnection, Q_ARG(qint64, ms));
}

bool VornSerialQueue::prewrite(PORTRASK& work)
{
    QMutexLocker lock(&m_tasksMutex);
    if (!m_current || !m_current->taskObject)
        return false;
    m_prewriteDone = false;
    QMetaObject::invokeMethod(m_current->taskObject.data(), "setPrewrited", Qt::QueuedConnection);
    if (!work.prewriteLock)
        return true;
    // Waited for here rather than by a blocking call, so a stop request or
    // the task's own end still reaches the worker.
    while (!m_prewriteDone && m_current && !m_state.stopped())
        m_prewriteWait.wait(&m_tasksMutex, kStopSliceMs);
    if (!m_current || !m_prewriteDone)
        return false;
    work.writeData = m_current->writeData;
    return true;
}

void VornSerialQueue::prewriteHandled(const PORTRASK* task)
{
    QMutexLocker lock(&m_tasksMutex);
    if (task != m_current)
        return;
    m_prewriteDone = true;
    m_prewriteWait.wakeAll();
}

void VornSerialQueue::removeTasks(QObject* taskObject)
{
    bool current = false;
    {
        QMutexLocker lock(&m_tasksMutex);
        m_tasks.takeOwnedBy(taskObject);
        if (m_current && (!m_current->taskObject || m_current->taskObject == taskObject)) {
            m_current = nullptr;
            m_prewriteWait.wakeAll();
            current = true;
        }
    }
    // The exchange under way is abandoned and the thread starts over.
    if (current) {
        stop();
        go_start();
    }
}

void VornSerialQueue::removeAllTasks()
{
    if (traces())
        VORN_TRACE_PLAIN << '\t' << m_state.portName << "removeAllTasks";
    QMutexLocker lock(&m_tasksMutex);
    for (PORTRASK* task : m_tasks.takeAll()) {
        if (!task->taskObject)
            continue;
        task->error = VornSerialCodes::Aborted;
        m_state.counters.addOutcome(false);
        task->notifyCompletion(Qt::QueuedConnection);
    }
}

int VornSerialQueue::tasksSize()
{
    QMutexLocker lock(&m_tasksMutex);
    return m_tasks.size();
}

void VornSerialQueue::froze(qint64 ms)
{
    m_freeze.set(ms);
}

qint64 VornSerialQueue::isFroze()
{
    return m_freeze.left();
}

void VornSerialQueue::clear_counters()
{
    m_state.counters.clear();
}

QVariant VornSerialQueue::all_counters()
{
    return m_state.counters.map(true);
}

void VornSerialQueue::test_idle()
{
    qint64 idle = 0;
    {
        QMutexLocker lock(&m_tasksMutex);
        idle = m_idleClock.elapsed();
    }
    const int removal = VornSerialClocks::queueRemovalMs();
    if (idle > removal) {
        VLOG(tr("в очереди нет активности, помечена к удалению"), kIdleLevel);
        emit serialQueue_idle(m_state.portName);
        stop();
        m_idleTimer->stop();
        if (m_elevator)
            m_elevator->removeQueue(this);
        return;
    }
    const qint64 next = removal + kRemovalMarginMs - idle;
    if (traces())
        VORN_TRACE_PLAIN << '\t' << next;
    m_state.trace.store(false);
    m_idleTimer->start(int(next));
    m_state.counters.dropStaleWindow();
}

void VornSerialQueue::retire()
{
    {
        QMutexLocker lock(&m_tasksMutex);
        m_retiring = true;
    }
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    if (!isRunning())
        deleteLater();
}

void VornSerialQueue::cycleStarted()
{
    {
        QMutexLocker lock(&m_tasksMutex);
        m_idleClock.start();
        m_current = nullptr;
    }
    m_freeze.restartClock();
    m_state.stopFlag.fetchAndStoreOrdered(0);
    m_state.wake.lower();
}

void VornSerialQueue::run()
{
    VornExchangeCycle cycle(m_state, this);
    cycle.begin();
    cycleStarted();
    if (traces())
        VORN_TRACE_PLAIN << '\t' << m_state.portName << "START";
    clear_counters();
    while (!m_state.stopped()) {
        PORTRASK work;
        const bool taken = getTask(&work);
        if (traces())
            VORN_TRACE_PLAIN << '\t' << "getTask" << (taken ? "OK" : "EMPTY");
        if (!taken)
            continue;
        const qint64 frozen = isFroze();
        if (frozen > 0) {
            handBackFrozen(work, frozen);
            continue;
        }
        if (!perform(cycle, work))
            break;
    }
    endOfThread();
}

bool VornSerialQueue::perform(VornExchangeCycle& cycle, PORTRASK& work)
{
    using Step = VornExchangeCycle::Step;
    Step step = cycle.perform(work);
    for (;;) {
        switch (step) {
        case Step::Publish:
            publishStatus(work.status);
            step = cycle.resume(work);
            break;
        case Step::Prewrite:
            step = cycle.resumeAfterPrewrite(work, prewrite(work));
            break;
        case Step::Finish:
        case Step::FinishAndStop:
            finishTask(work);
            return step == Step::Finish;
        }
    }
}

void VornSerialQueue::endOfThread()
{
    if (traces())
        VORN_TRACE_PLAIN << '\t' << objectName() << "STOP";
    if (m_state.port->isOpen())
        m_state.port->close();
    {
        QMutexLocker lock(&m_tasksMutex);
        m_threadEnding = true;
        m_current = nullptr;
    }
    removeAllTasks();
    clear_counters();
}
