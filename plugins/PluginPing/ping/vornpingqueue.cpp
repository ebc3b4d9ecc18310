#include "vornpingqueue.h"

#include <QTimer>

#include <atomic>
#include <memory>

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
// How often a waiting worker or a stop looks at the stop and cancel flags.
constexpr int kLookMs = 50;

std::atomic<VornPingExchange> g_exchange {&SendIcmpRequest};

// The worker's wait for the owner's pre-write handlers, which run in the
// owner's thread; shared with the queued call, which may outlive the wait.
struct PrewriteHandshake
{
    QMutex mutex;
    QWaitCondition ran;
    bool done = false;

    void finish()
    {
        QMutexLocker lock(&mutex);
        done = true;
        ran.wakeAll();
    }

    bool waitFor(int ms)
    {
        QMutexLocker lock(&mutex);
        if (!done)
            ran.wait(&mutex, ulong(ms));
        return done;
    }
};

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
    : QThread(elevator && elevator->thread() == QThread::currentThread() ? elevator : nullptr)
    , m_elevator(elevator)
    , m_name(name)
    , m_trace(trace)
{
    m_idle.start();
    m_idleTimer = new QTimer(this);
    connect(m_idleTimer, &QTimer::timeout, this, &VornPingQueue::test_idle);
    m_idleTimer->start(kFirstIdleTestMs);
    const QString tail = name.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
    setObjectName(QStringLiteral("sq_") + tail);
    go_start();
}

VornPingQueue::~VornPingQueue()
{
    delete m_idleTimer;
    m_idleTimer = nullptr;
    stop();
    wait();
}

int VornPingQueue::waitSliceMs() const
{
    return m_trace ? kTracedWaitSliceMs : kWaitSliceMs;
}

// No events are handled while it starts: the caller holds the dispatcher's
// lock, which a script handler run from here could ask for again.
void VornPingQueue::go_start()
{
    if (isRunning())
        return;
    // Cleared here, not in the thread: a stop asked right after the start
    // must not be lost.
    m_stop.storeRelease(0);
    start(QThread::HighPriority);
}

void VornPingQueue::go_stop()
{
    QMutexLocker lock(&m_mutex);
    if (m_trace)
        VORN_TRACE_PLAIN << objectName() << "go_stop";
    m_stop.storeRelease(1);
    m_wait.wakeAll();
}

void VornPingQueue::stop()
{
    if (!isRunning())
        return;
    if (m_trace)
        VORN_TRACE_PLAIN << objectName() << "stop";
    m_stop.storeRelease(1);
    quit();
    // Terminating the thread inside an exchange would leave the exchange
    // lock of every target held; the exchange ends at its own time-out.
    while (!wait(kLookMs)) {
        QMutexLocker lock(&m_mutex);
        m_stop.storeRelease(1);
        m_wait.wakeAll();
    }
}

bool VornPingQueue::appendTask(PINGASK* task)
{
    QMutexLocker lock(&m_mutex);
    if (task == m_current)
        return false;
    if (m_tasks.contains(task)) {
        m_wait.wakeAll();
        return false;
    }
    for (PINGASK* dropped : m_tasks.makeRoom())
        release(dropped, -3);
    task->waitFlag.storeRelease(0);
    task->status.storeRelease(-3);
    task->error.storeRelease(0);
    m_tasks.insert(task, task->priority, task->owner.data());
    m_idle.start();
    if (m_trace || task->debug)
        VORN_TRACE_PLAIN << objectName() << "new task: size" << task->dataSize
                         << QStringLiteral("tout %1").arg(task->timeout);
    m_wait.wakeAll();
    return true;
}

int VornPingQueue::tasksSize()
{
    QMutexLocker lock(&m_mutex);
    return m_tasks.size();
}

void VornPingQueue::removeTasks(QObject* owner)
{
    QMutexLocker lock(&m_mutex);
    m_tasks.takeOwnedBy(owner);
    PINGASK* const current = m_current;
    if (!current || current->owner.data() != owner)
        return;
    // The owner may be about to go: the worker must be done with its task
    // first. It drops the result and, in a pre-write wait, gives up.
    m_cancelCurrent = true;
    while (m_current == current)
        m_handedBack.wait(&m_mutex, kLookMs);
}

void VornPingQueue::release(PINGASK* task, int error)
{
    task->error.storeRelease(error);
    m_counters.countDropped();
    if (task->waitFlag.testAndSetOrdered(1, 0))
        return;
    if (QObject* owner = task->owner.data())
        QMetaObject::invokeMethod(owner, "setPerformed", Qt::QueuedConnection);
}

void VornPingQueue::removeAllTasks()
{
    if (m_trace)
        VORN_TRACE_PLAIN << objectName() << "removeAllTasks";
    QMutexLocker lock(&m_mutex);
    for (PINGASK* task : m_tasks.takeAll()) {
        if (task->owner)
            release(task, -6);
    }
}

void VornPingQueue::froze(qint64 ms)
{
    m_freeze.set(ms);
}

qint64 VornPingQueue::isFroze()
{
    return m_freeze.left();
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
    QMutexLocker lock(&m_mutex);
    return m_idle.elapsed() > kIdleLimitMs;
}

void VornPingQueue::test_idle()
{
    if (m_elevator && m_elevator->retireIfIdle(this)) {
        stop();
        m_idleTimer->stop();
        deleteLater();
        return;
    }
    qint64 idleMs = 0;
    {
        QMutexLocker lock(&m_mutex);
        idleMs = m_idle.elapsed();
    }
    if (m_trace)
        VORN_TRACE_PLAIN << objectName() << "idle" << idleMs;
    m_idleTimer->start(int(qMax<qint64>(kIdleRetestMs - idleMs, 1)));
    m_counters.expireIdleWindow();
}

void VornPingQueue::run()
{
    {
        QMutexLocker lock(&m_mutex);
        m_idle.start();
        m_current = nullptr;
    }
    m_freeze.restartClock();
    if (m_trace)
        VORN_TRACE_PLAIN << objectName() << "START" << m_name;
    m_counters.clear();
    while (!stopRequested()) {
        PINGASK* task = getTask();
        if (m_trace)
            VORN_TRACE_PLAIN << objectName() << (task ? "task" : "no task");
        if (task)
            performTask(task);
    }
    if (m_trace)
        VORN_TRACE_PLAIN << objectName() << "STOP" << m_name;
    removeAllTasks();
    m_counters.clear();
}

// Null only when a stop was asked: a wake-up that finds no task, as after
// a removal, waits again.
PINGASK* VornPingQueue::getTask()
{
    QMutexLocker lock(&m_mutex);
    for (;;) {
        if (PINGASK* task = m_tasks.takeFirst()) {
            task->status.storeRelease(-1);
            task->error.storeRelease(0);
            m_idle.start();
            m_current = task;
            m_cancelCurrent = false;
            return task;
        }
        if (stopRequested())
            return nullptr;
        const bool woken = m_wait.wait(&m_mutex, ulong(waitSliceMs()));
        if (!woken && m_trace)
            VORN_TRACE_PLAIN << objectName() << "wait" << m_idle.elapsed() << (stopRequested() ? "STOP" : "");
    }
}

void VornPingQueue::performTask(PINGASK* task)
{
    const qint64 frozen = isFroze();
    const PingRequest asked = task->request();
    if (frozen > 0) {
        if (asked.debug)
            VORN_TRACE_PLAIN << objectName() << "frozen" << m_freeze.length() << frozen;
        handBackFrozen(task, frozen);
        return;
    }
    if (asked.dataSize == 0) {
        task->error.storeRelease(-5);
        setPerformed(task);
        return;
    }
    task->status.storeRelease(1);
    if (asked.debug)
        VORN_TRACE_PLAIN << objectName() << "write: size" << asked.dataSize;
    if (!setPrewrited(task, asked.prewriteLock)) {
        QMutexLocker lock(&m_mutex);
        if (!m_cancelCurrent)
            release(task, -6);
        finishCurrentLocked();
        return;
    }
    exchange(task);
}

void VornPingQueue::exchange(PINGASK* task)
{
    // What the pre-write handlers left is what goes out.
    const PingRequest request = task->request();
    QElapsedTimer clock;
    clock.start();
    const quint16 sequence = quint16(task->sequence.loadAcquire() + 1);
    task->sequence.storeRelease(sequence);
    const qint64 result = g_exchange.load()(request.address.constData(), request.dataSize, request.timeout,
                                            sequence, request.debug);
    if (request.debug)
        VORN_TRACE_PLAIN << objectName() << "exchange: size" << request.dataSize << millisecondsText(clock) << "ms";
    if (result >= 0) {
        m_counters.countReply(request.dataSize, result);
        task->error.storeRelease(0);
    } else {
        m_counters.countFailure(request.dataSize, result);
        task->error.storeRelease(-1);
    }
    if (request.debug)
        VORN_TRACE_PLAIN << objectName() << "done: size" << request.dataSize << "loop" << request.loop
                         << millisecondsText(clock) << "ms";
    task->status.storeRelease(0);
    setPerformed(task);
}

void VornPingQueue::handBackFrozen(PINGASK* task, qint64 ms)
{
    QMutexLocker lock(&m_mutex);
    QObject* owner = task->owner.data();
    if (owner && !m_cancelCurrent)
        QMetaObject::invokeMethod(owner, "setFroze", Qt::QueuedConnection, Q_ARG(qlonglong, ms));
    finishCurrentLocked();
}

bool VornPingQueue::setPrewrited(PINGASK* task, bool waitForOwner)
{
    std::shared_ptr<PrewriteHandshake> handshake;
    {
        // Under the lock the owner cannot be destroyed: its destructor
        // removes its tasks first.
        QMutexLocker lock(&m_mutex);
        QObject* owner = task->owner.data();
        if (m_cancelCurrent)
            return false;
        if (!owner)
            return true;
        if (!waitForOwner) {
            QMetaObject::invokeMethod(owner, "setPrewrited", Qt::QueuedConnection);
            return true;
        }
        handshake = std::make_shared<PrewriteHandshake>();
        QMetaObject::invokeMethod(
            owner,
            [owner, handshake] {
                QMetaObject::invokeMethod(owner, "setPrewrited", Qt::DirectConnection);
                handshake->finish();
            },
            Qt::QueuedConnection);
    }
    // Not a blocking queued call: the owner's thread may itself be waiting
    // for this queue, to stop it or to cancel the task.
    while (!handshake->waitFor(kLookMs)) {
        if (prewriteAbandoned())
            return false;
    }
    return true;
}

bool VornPingQueue::prewriteAbandoned()
{
    if (stopRequested())
        return true;
    QMutexLocker lock(&m_mutex);
    return m_cancelCurrent;
}

void VornPingQueue::setPerformed(PINGASK* task)
{
    QMutexLocker lock(&m_mutex);
    QObject* owner = task->owner.data();
    if (owner && !m_cancelCurrent) {
        const int error = task->error.loadAcquire();
        if (m_trace && error != 0)
            VORN_TRACE_PLAIN << objectName() << "ERR task: " << error << owner->objectName();
        if (!task->waitFlag.testAndSetOrdered(1, 0))
            QMetaObject::invokeMethod(owner, "setPerformed", Qt::QueuedConnection);
    }
    finishCurrentLocked();
}

// After this the worker touches the task no more.
void VornPingQueue::finishCurrentLocked()
{
    m_current = nullptr;
    m_cancelCurrent = false;
    m_handedBack.wakeAll();
}
