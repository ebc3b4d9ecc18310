/*
 * Runs the exchange tasks of one port on a worker thread and gives each result back to its task.
 * appendTask() offers a task to the base queue and restarts an ended thread; the thread passes a
 * working copy to perform(), which drives the exchange cycle and publishes its progress, and
 * finishTask() copies the outcome back. The port, trace flag and counters in m_state are shared
 * with the cycle. Idleness acts in two stages: the waiting thread closes the port first, and later
 * the timer in test_idle() retires the whole queue.
 */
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
    // Splits on both separators, so "/dev/ttyS0" gives "ttyS0". split() returns at least one
    // element, so last() is valid even for an empty path.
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
    : VornWorkerQueue(elevator && elevator->thread() == QThread::currentThread() ? elevator : nullptr)
    , m_elevator(elevator)
    , m_state(portName, trace, stopRequest())
{
    m_idleTimer = new QTimer(this);
    connect(m_idleTimer, &QTimer::timeout, this, &VornSerialQueue::test_idle);
    m_idleTimer->start(VornSerialClocks::idleCloseMs());
    setObjectName(QStringLiteral("sq_") + lastPathElement(portName));
    // Comes last because the new thread uses m_state and the overrides of this class at once.
    go_start();
}

// Tasks still waiting end with an error: no script waits for them in vain.
VornSerialQueue::~VornSerialQueue()
{
    // Goes first, so test_idle() cannot be called on a queue that is being torn down.
    delete m_idleTimer;
    m_idleTimer = nullptr;
    if (isRunning())
        stop();
    // Has no time limit, unlike stop(), which may give up after 3 s: the thread must be gone
    // before the members it uses are destroyed.
    wait();
    if (m_state.port->isOpen())
        m_state.port->close();
    releaseAll();
}

bool VornSerialQueue::traces(const PORTRASK* task) const
{
    // Either the queue-wide flag or the task's own debug flag is enough; without a task only the
    // first counts.
    return m_state.trace.load() || (task && task->debug);
}

void VornSerialQueue::go_start()
{
    if (isRunning())
        return;
    startThread();
    // No events are handled here: the caller may hold the elevator lock.
    const bool running = VornSerialWaits::waitUntilRunning(this, kStartWaitMs, stopRequest().flag(), false);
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
    VornWorkerQueue::go_stop();
}

void VornSerialQueue::stop()
{
    if (traces())
        VORN_TRACE_PLAIN << '\t' << m_state.portName << "stop";
    if (!isRunning())
        return;
    if (stopWithin(kStopWaitMs)) {
        VLOG(tr("остановка обмена"), kStartLevel);
        return;
    }
    // Terminating it could leave a lock held; it stops at its next look
    // at the flag, and its tasks end now.
    VLOG(tr("остановка обмена") + QStringLiteral(": ") + tr("принудительно"), LogError);
    clear_counters();
    releaseAll();
}

VornSerialQueue::Offer VornSerialQueue::appendTask(PORTRASK* task)
{
    const Offered offered = offer(task);
    switch (offered.outcome) {
    case Offer::Queued:
        // A thread that has ended (a stop, a port held by a direct object)
        // starts again for the new task.
        if (offered.restart) {
            // go_start() does nothing while the old thread still counts as running, so it is given
            // time to finish first.
            wait(kStopWaitMs);
            go_start();
        }
        break;
    // Not logged here: the outcome goes back to the caller, which still has the task to place.
    case Offer::Retired:
        break;
    case Offer::Performing:
    case Offer::AlreadyQueued:
        logRefusal(task, offered);
        break;
    }
    return offered.outcome;
}

void VornSerialQueue::logRefusal(const PORTRASK* task, const Offered& offered)
{
    if (offered.outcome == Offer::Performing) {
        VLOG(tr("задание %1 в текущий момент выполняется").arg(taskName(task))
                 + QString::asprintf(": 0x%02X", firstByte(task))
                 + QStringLiteral(" (%1)").arg(VornSerialCodes::statusText(task->resultOf(&PORTRASK::status))),
             LogError);
        return;
    }
    VLOG(tr("количество заданий в очереди: %1").arg(offered.waiting), kDuplicateCountLevel);
    VLOG(tr("задание %1 уже есть в очереди").arg(taskName(task)), LogError);
}

void VornSerialQueue::admit(PORTRASK& task)
{
    // A task object can be sent again, so traces of its previous run are reset before it waits.
    // readData is left alone until take().
    task.completion.reset();
    task.writeResult([](PORTRASK& result) {
        result.status = VornSerialCodes::NotRun;
        result.error = VornSerialCodes::Ok;
    });
    if (traces(&task))
        VORN_TRACE_PLAIN << '\t' << "new task: size" << task.writeData.size() << "b"
                         << QString::asprintf("0x%02X", firstByte(&task));
}

void VornSerialQueue::take(PORTRASK& task)
{
    task.writeResult([](PORTRASK& result) {
        // Cleared as the exchange begins, so an answer from an earlier run cannot pass for the new
        // one.
        result.readData.clear();
        result.status = VornSerialCodes::Taken;
        result.error = VornSerialCodes::Ok;
    });
}

void VornSerialQueue::release(PORTRASK& task, Release why)
{
    const int error = why == Release::Overflow ? VornSerialCodes::QueueOverflow : VornSerialCodes::Aborted;
    // Only the error changes: a task still at NotRun ends as NotRun with Aborted or QueueOverflow,
    // which tells it apart from a failed exchange.
    task.writeResult([error](PORTRASK& result) { result.error = error; });
    m_state.counters.addOutcome(false);
    // Queued, so the completion handler runs from its receiver's event loop and not inside this
    // call, where the queue may be in the middle of a change.
    task.notifyCompletion(Qt::QueuedConnection);
}

qint64 VornSerialQueue::waitSliceNs() const
{
    // Normally 333 ms, or 333000000 ns; tracing waits 999 ms, which makes the "wait" lines a third
    // as frequent.
    return qint64(traces() ? kTracedTaskWaitMs : kTaskWaitMs) * kNsPerMs;
}

void VornSerialQueue::waitExpired(qint64 idleMs)
{
    if (traces())
        VORN_TRACE_PLAIN << '\t' << "wait" << idleMs;
    // Only the port is closed; the thread goes on waiting for tasks. The isOpen() test keeps this
    // from repeating at every later slice.
    if (idleMs >= VornSerialClocks::idleCloseMs() && m_state.port->isOpen())
        closeIdlePort();
}

void VornSerialQueue::closeIdlePort()
{
    if (traces())
        VORN_TRACE_PLAIN << '\t' << "--close port" << m_state.portName;
    if (logThreshold() > kIdleLogThreshold)
        VLOG(tr("очередь простаивает: %1").arg(tr("порт закрыт")), kStartLevel);
    m_state.port->close();
}

void VornSerialQueue::finishTask(const PORTRASK& work)
{
    handBack([&work, this](PORTRASK& task) {
        if (m_state.trace.load() && work.error != 0)
            VORN_TRACE_PLAIN << '\t' << "ERR task: " << work.error << taskName(&task);
        // Only result fields are copied back. The working copy's writeData may differ by now, and
        // the task keeps its own request.
        task.writeResult([&work](PORTRASK& result) {
            result.readData = work.readData;
            result.status = work.status;
            result.error = work.error;
            result.num_packet = work.num_packet;
            result.cmd_packet = work.cmd_packet;
            result.cntBytesToRead = work.cntBytesToRead;
        });
        m_state.counters.addOutcome(work.error == 0);
        // Follows writeResult(), so whoever is notified finds the complete result.
        task.notifyCompletion(Qt::QueuedConnection);
    });
}

void VornSerialQueue::noteFrozen(const PORTRASK& work, qint64 ms)
{
    if (work.debug)
        VORN_TRACE_PLAIN << '\t' << QStringLiteral("frozen %1: wait %2").arg(freezeLength()).arg(ms);
}

void VornSerialQueue::removeTasks(QObject* taskObject)
{
    // The exchange under way is abandoned and the thread starts over.
    if (removeTasksOf(taskObject)) {
        stop();
        // The new thread passes through threadBegins(), so the port's counters start from zero as
        // well.
        go_start();
    }
}

void VornSerialQueue::clear_counters()
{
    m_state.counters.clear();
}

QVariant VornSerialQueue::all_counters()
{
    return m_state.counters.map(true);
}

// The elevator takes the queue out before it is announced and stopped, so
// a task sent meanwhile goes to a new queue rather than into this one's stop.
void VornSerialQueue::test_idle()
{
    const int removal = VornSerialClocks::queueRemovalMs();
    // The elevator is asked only once the limit has passed. Its refusal leads to the rescheduling
    // below, and the queue goes on working.
    if (idleMs() > removal && (!m_elevator || m_elevator->takeIfIdle(this))) {
        VLOG(tr("в очереди нет активности, помечена к удалению"), kIdleLevel);
        emit serialQueue_idle(m_state.portName);
        stop();
        m_idleTimer->stop();
        if (m_elevator)
            retire();
        return;
    }
    const qint64 idle = idleMs();
    // Aims just past the removal limit, because the test above is strict. At real time an idle
    // time of 90000 ms gives 150000 + 100 - 90000 = 60100 ms; one already beyond the limit would
    // give a negative delay, so 100 ms is the least.
    const qint64 next = qMax<qint64>(removal + kRemovalMarginMs - idle, kRemovalMarginMs);
    if (traces())
        VORN_TRACE_PLAIN << '\t' << next;
    // Queue-wide tracing lasts until the next timer tick that keeps the queue, then has to be
    // switched on again. A task's own debug flag is not affected.
    m_state.trace.store(false);
    m_idleTimer->start(int(next));
    m_state.counters.dropStaleWindow();
}

void VornSerialQueue::threadBegins()
{
    // Built at each start of the thread, so a restart carries over no state from an abandoned
    // exchange.
    m_cycle = std::make_unique<VornExchangeCycle>(m_state, this);
    m_cycle->begin();
    if (traces())
        VORN_TRACE_PLAIN << '\t' << m_state.portName << "START";
    clear_counters();
}

// Drives the cycle as a state machine: it returns whenever it needs something done to the script's
// task, and this loop does it and resumes it. Publish and Prewrite lead to another step, while
// both Finish steps hand the result back and end the loop. The return value is false only for
// FinishAndStop.
bool VornSerialQueue::perform(PORTRASK& work)
{
    using Step = VornExchangeCycle::Step;
    if (traces())
        VORN_TRACE_PLAIN << '\t' << "getTask" << "OK";
    Step step = m_cycle->perform(work);
    for (;;) {
        switch (step) {
        case Step::Publish:
            // Copies just the status, so a script can follow writing and reading while the rest of
            // the result is still unsettled.
            updateCurrent([&work](PORTRASK& task) {
                task.writeResult([&work](PORTRASK& result) { result.status = work.status; });
            });
            step = m_cycle->resume(work);
            break;
        case Step::Prewrite: {
            // The lambda refreshes the working copy from the task's writeData, so the cycle
            // resumes with the request as it stands at that point.
            const bool handled = prewrite(work.prewriteLock, [&work](const PORTRASK& task) { work.writeData = task.writeData; });
            step = m_cycle->resumeAfterPrewrite(work, handled);
            break;
        }
        case Step::Finish:
        case Step::FinishAndStop:
            finishTask(work);
            return step == Step::Finish;
        }
    }
}

void VornSerialQueue::threadEnds()
{
    if (traces())
        VORN_TRACE_PLAIN << '\t' << objectName() << "STOP";
    // Closed as the thread ends, so the device is not held while no exchange can run.
    if (m_state.port->isOpen())
        m_state.port->close();
    clear_counters();
}
