/*
 * Performs the echo exchanges of one target on a worker thread and reports each outcome to its
 * task. A task's status goes from -3 when admitted to -1 when taken, 1 while performed and 0 after
 * the exchange. perform works on a copy, and finishTask carries sequence, status and error back to
 * the task before notifying its owner. The counters have their own lock, so scripts can read them
 * during an exchange. A timer checks for idleness and has the dispatcher drop the queue before its
 * thread is stopped.
 */
#include "vornpingqueue.h"

#include <QTimer>

#include <atomic>

#include "icmp_unix.h"
#include "pingask.h"
#include "vornpingelevator.h"
#include "vorntrace.h"

namespace {

constexpr int kFirstIdleTestMs = 90000;
constexpr qint64 kIdleLimitMs = 150000;
constexpr qint64 kIdleRetestMs = 150100;
constexpr int kWaitSliceMs = 333;
constexpr int kTracedWaitSliceMs = 999;
constexpr int kStopWaitMs = 3000;
constexpr qint64 kNsPerMs = 1000000;

// Atomic because setExchange may swap it while queue threads read it; an exchange already begun
// keeps the function it loaded.
std::atomic<VornPingExchange> g_exchange {&SendIcmpRequest};

QString millisecondsText(const QElapsedTimer& clock)
{
    return QString::number(double(clock.nsecsElapsed()) / 1000000.0, 'f', 3);
}

} // namespace

void VornPingQueue::setExchange(VornPingExchange exchange)
{
    g_exchange.store(exchange ? exchange : &SendIcmpRequest);
}

VornPingQueue::VornPingQueue(const QString& name, VornPingElevator* elevator, bool trace)
    // A dispatcher of another thread cannot be the parent; it still
    // disposes of the queue through its list.
    : VornWorkerQueue(elevator && elevator->thread() == QThread::currentThread() ? elevator : nullptr)
    , m_elevator(elevator)
    , m_name(name)
    , m_trace(trace)
{
    m_idleTimer = new QTimer(this);
    connect(m_idleTimer, &QTimer::timeout, this, &VornPingQueue::test_idle);
    m_idleTimer->start(kFirstIdleTestMs);
    // Keeps what follows the last slash or backslash: "lan/host" gives "sq_host", and a name with
    // neither is kept whole.
    const QString tail = name.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
    setObjectName(QStringLiteral("sq_") + tail);
    go_start();
}

VornPingQueue::~VornPingQueue()
{
    // The timer goes first, so no idle test can start on a queue being torn down.
    delete m_idleTimer;
    m_idleTimer = nullptr;
    stop();
    // stop gives up after 3 s, but the thread uses this object's counters and overrides, so
    // destruction has to wait for its real end.
    wait();
    // Called here rather than left to the base destructor, where release and notify of this class
    // could no longer be reached.
    releaseAll();
}

qint64 VornPingQueue::waitSliceNs() const
{
    // 333 ms becomes 333000000 ns, and a traced queue gets 999000000 ns.
    return qint64(m_trace ? kTracedWaitSliceMs : kWaitSliceMs) * kNsPerMs;
}

// No events are handled while it starts: the caller holds the dispatcher's
// lock, which a script handler run from here could ask for again.
void VornPingQueue::go_start()
{
    if (!isRunning())
        startThread();
}

void VornPingQueue::stop()
{
    if (!isRunning())
        return;
    if (m_trace)
        VORN_TRACE_PLAIN << objectName() << "stop";
    // Terminating the thread inside an exchange would leave the exchange
    // lock of every target held; the exchange ends at its own time-out,
    // and the tasks waiting meanwhile end now.
    if (!stopWithin(kStopWaitMs))
        releaseAll();
}

bool VornPingQueue::appendTask(PINGASK* task)
{
    const Offered offered = offer(task);
    if (offered.outcome != Offer::Queued)
        return false;
    if (offered.restart) {
        // go_start does nothing while a thread is running, so the ending one is given up to 3 s to
        // finish first.
        wait(kStopWaitMs);
        go_start();
    }
    return true;
}

void VornPingQueue::admit(PINGASK& task)
{
    // A task can be queued again after it has ended; the end and error of the earlier run must not
    // be taken for those of the new one.
    task.completion.reset();
    task.status.storeRelease(-3);
    task.error.storeRelease(0);
    if (m_trace || task.debug)
        VORN_TRACE_PLAIN << objectName() << "new task: size" << task.dataSize
                         << QStringLiteral("tout %1").arg(task.timeout);
}

void VornPingQueue::take(PINGASK& task)
{
    task.status.storeRelease(-1);
    task.error.storeRelease(0);
}

void VornPingQueue::removeTasks(QObject* owner)
{
    removeTasksOf(owner);
}

void VornPingQueue::release(PINGASK& task, Release why)
{
    task.error.storeRelease(why == Release::Overflow ? -3 : -6);
    m_counters.countDropped();
    // Notified last, so whoever is woken already finds the error code and the count in place.
    notify(task);
}

// A script waiting in waitForReadyRead takes the end itself; no
// setPerformed follows for it.
void VornPingQueue::notify(PINGASK& task)
{
    if (task.completion.end())
        return;
    // The queued call lets setPerformed run in the owner's own thread; a task whose owner is gone
    // ends silently.
    if (QObject* owner = task.owner.data())
        QMetaObject::invokeMethod(owner, "setPerformed", Qt::QueuedConnection);
}

void VornPingQueue::clear_counters()
{
    m_counters.clear();
}

QVariant VornPingQueue::all_counters()
{
    return m_counters.map();
}

bool VornPingQueue::isIdle()
{
    return idleMs() > kIdleLimitMs;
}

void VornPingQueue::test_idle()
{
    // Leaving the list comes first: once it succeeds no new task can be routed here, and stop can
    // then wait without the dispatcher's lock held.
    if (m_elevator && m_elevator->retireIfIdle(this)) {
        stop();
        m_idleTimer->stop();
        retire();
        return;
    }
    const qint64 idle = idleMs();
    if (m_trace)
        VORN_TRACE_PLAIN << objectName() << "idle" << idle;
    // Aims just past the limit: idle for 90000 ms at the first test, the next one comes 60100 ms
    // later, at 150100. The lower bound of 1 keeps the interval positive.
    m_idleTimer->start(int(qMax<qint64>(kIdleRetestMs - idle, 1)));
    // Ages the rate window even when no script reads the counters.
    m_counters.expireIdleWindow();
}

void VornPingQueue::threadBegins()
{
    if (m_trace)
        VORN_TRACE_PLAIN << objectName() << "START" << m_name;
    // Counts cover one run of the thread, so a restarted queue begins at zero.
    m_counters.clear();
}

void VornPingQueue::threadEnds()
{
    if (m_trace)
        VORN_TRACE_PLAIN << objectName() << "STOP" << m_name;
    m_counters.clear();
}

void VornPingQueue::waitExpired(qint64 idleMs)
{
    if (m_trace)
        VORN_TRACE_PLAIN << objectName() << "wait" << idleMs;
}

void VornPingQueue::noteFrozen(const PINGASK& work, qint64 ms)
{
    if (work.debug)
        VORN_TRACE_PLAIN << objectName() << "frozen" << freezeLength() << ms;
}

bool VornPingQueue::perform(PINGASK& work)
{
    if (m_trace)
        VORN_TRACE_PLAIN << objectName() << "task";
    PingRequest request = work.request();
    // An empty request ends with -5 without going out and is not counted as dropped.
    if (request.dataSize == 0) {
        work.error.storeRelease(-5);
        finishTask(work, false);
        return true;
    }
    work.status.storeRelease(1);
    // The copy and the task scripts look at are separate objects, so both are marked as being
    // performed.
    updateCurrent([](PINGASK& task) { task.status.storeRelease(1); });
    if (request.debug)
        VORN_TRACE_PLAIN << objectName() << "write: size" << request.dataSize;
    // What the pre-write handlers left is what goes out.
    const bool handled = prewrite(request.prewriteLock, [&request](const PINGASK& task) { request = task.request(); });
    if (!handled) {
        work.error.storeRelease(-6);
        finishTask(work, true);
        return true;
    }
    exchange(work, request);
    finishTask(work, false);
    return true;
}

void VornPingQueue::exchange(PINGASK& work, const PingRequest& request)
{
    QElapsedTimer clock;
    clock.start();
    // A new number for each exchange tells its reply from a late one to the exchange before. It
    // wraps from 65535 to 0.
    const quint16 sequence = quint16(work.sequence.loadAcquire() + 1);
    work.sequence.storeRelease(sequence);
    const qint64 result = g_exchange.load()(request.address.constData(), request.dataSize, request.timeout,
                                            sequence, request.debug);
    if (request.debug)
        VORN_TRACE_PLAIN << objectName() << "exchange: size" << request.dataSize << millisecondsText(clock) << "ms";
    if (result >= 0) {
        m_counters.countReply(request.dataSize, result);
        work.error.storeRelease(0);
    } else {
        // The exact failure code reaches only the counters; the task sees -1 whatever the cause.
        m_counters.countFailure(request.dataSize, result);
        work.error.storeRelease(-1);
    }
    if (request.debug)
        VORN_TRACE_PLAIN << objectName() << "done: size" << request.dataSize << "loop" << request.loop
                         << millisecondsText(clock) << "ms";
    work.status.storeRelease(0);
}

void VornPingQueue::finishTask(const PINGASK& work, bool dropped)
{
    handBack([&work, dropped, this](PINGASK& task) {
        const int error = work.error.loadAcquire();
        if (m_trace && error != 0)
            VORN_TRACE_PLAIN << objectName() << "ERR task: " << error << task.owner->objectName();
        task.sequence.storeRelease(work.sequence.loadAcquire());
        task.status.storeRelease(work.status.loadAcquire());
        task.error.storeRelease(error);
        if (dropped)
            m_counters.countDropped();
        // The owner may read the results as soon as it is told, so they are all stored before
        // this.
        notify(task);
    });
}
