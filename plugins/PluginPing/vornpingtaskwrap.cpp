/*
 * Turns a script's calls on a ping task into requests to the elevator, and the queue's reports
 * back into signals. The setters check their argument and write the request record under its
 * mutex; perform() then hands that record over by address. The end comes back through
 * setPerformed(), while setPrewrited() and setFroze() bring the steps in between. One single-shot
 * timer serves both delayed starts and freezes, so a later start replaces a pending one. Without
 * an elevator the calls do nothing and return false or zero.
 */
#include "vornpingtaskwrap.h"

#include <QHostAddress>
#include <QTimer>

#include <cmath>

#include "vornargumentrefusal.h"
#include "vornpingelevator.h"
#include "vornpingqueue.h"
#include "vorntrace.h"

namespace {

constexpr int kPerformDelayMax = 90000;
constexpr int kFrozeMax = 30000;
constexpr qint64 kRateIdleMs = 120000;

struct CodeText
{
    int code;
    const char* text;
};

const CodeText kStatusTexts[] = {{-3, QT_TRANSLATE_NOOP("VornPingTaskWrap", "не выполнялось")},
                                 {-2, QT_TRANSLATE_NOOP("VornPingTaskWrap", "ошибка")},
                                 {-1, QT_TRANSLATE_NOOP("VornPingTaskWrap", "к исполнению")},
                                 {0, QT_TRANSLATE_NOOP("VornPingTaskWrap", "выполнено")},
                                 {1, QT_TRANSLATE_NOOP("VornPingTaskWrap", "запись")},
                                 {2, QT_TRANSLATE_NOOP("VornPingTaskWrap", "пришел ответ")}};

// -1 and -4 have no text of their own; 0 is "OK" in every language.
const CodeText kErrorTexts[] = {{-2, QT_TRANSLATE_NOOP("VornPingTaskWrap", "Инициализация")},
                                {-3, QT_TRANSLATE_NOOP("VornPingTaskWrap", "переполнение очереди")},
                                {-5, QT_TRANSLATE_NOOP("VornPingTaskWrap", "нет данных для записи")},
                                {-6, QT_TRANSLATE_NOOP("VornPingTaskWrap", "задание прервано")}};

const char kUnknown[] = QT_TRANSLATE_NOOP("VornPingTaskWrap", "неизвестно %1");

// Taking the array by reference lets N be deduced, so a table can grow without a separate count to
// keep in step. A code that is not in the table, such as -4 among the errors, ends in the unknown
// text with its number filled in.
template <size_t N>
QString textOf(const CodeText (&table)[N], int code)
{
    for (const CodeText& entry : table) {
        if (entry.code == code)
            return VornPingTaskWrap::tr(entry.text);
    }
    return VornPingTaskWrap::tr(kUnknown).arg(code);
}

} // namespace

VornPingTaskWrap::VornPingTaskWrap(QObject* parent, QScriptEngine* engine)
    : Plugin_base(parent, engine)
    , m_elevator(VornPingElevator::elevator())
{
    // The record leads back to this object through owner; the destructor clears it again after the
    // removal from the queues.
    m_task.owner = this;
    // Both clocks start here because elapsed() of a QElapsedTimer that was never started is
    // undefined. Until the first run they count from construction.
    m_lastPerform.start();
    m_lastPerformed.start();
    m_task.rate.restart();
    m_performTimer = new QTimer(this);
    m_performTimer->setSingleShot(true);
    // qOverload<>() picks the perform() without arguments. The queued type runs it from a later
    // pass of the event loop, not inside the timer's own timeout.
    connect(m_performTimer, &QTimer::timeout, this, qOverload<>(&VornPingTaskWrap::perform), Qt::QueuedConnection);
}

VornPingTaskWrap::~VornPingTaskWrap()
{
    m_performTimer->stop();
    // Asked for afresh, not taken from the pointer stored at construction. On null the rest is
    // skipped, destroy() included.
    m_elevator = VornPingElevator::elevator();
    if (!m_elevator)
        return;
    // Every queue: a task whose address changed may still wait in the
    // queue of its former address.
    m_elevator->removeTasks(this);
    m_task.owner = nullptr;
    emit destroy();
}

// Every refusal of a ping task is a TypeError, whatever its reason: the
// scripts of the field catch them by that kind.
VornArgumentRefusal VornPingTaskWrap::refusal() const
{
    return VornArgumentRefusal(engine()).keepingKind(QScriptContext::TypeError);
}

// Both ends belong to the range: for a priority 0 and 255 pass, 256 throws. The caller must return
// at once on false, so that the refused value leaves the record as it was. The qint64 parameters
// take int and qlonglong arguments alike without cutting them.
bool VornPingTaskWrap::inRange(qint64 value, qint64 low, qint64 high, const char* what, const char* range)
{
    if (value >= low && value <= high)
        return true;
    refusal().outOfRange(tr("%1 может иметь значения %2").arg(QLatin1String(what), tr(range)));
    return false;
}

void VornPingTaskWrap::setIpAddress(const QString& address)
{
    // QHostAddress parses numeric addresses and looks up no names, so a host name gives a null
    // address and is refused like an empty text.
    const QHostAddress parsed(address);
    const bool ip = !parsed.isNull()
        && (parsed.protocol() == QAbstractSocket::IPv4Protocol || parsed.protocol() == QAbstractSocket::IPv6Protocol);
    if (!ip) {
        refusal().outOfRange(
            tr("%1 может иметь значения %2").arg(QStringLiteral("ipAddress"), QStringLiteral("IpV4,IpV6"))
            + QStringLiteral(": '%1'").arg(address));
        return;
    }
    QMutexLocker lock(&m_task.requestMutex);
    m_task.ipAddress = address;
    // The link belongs to the queue of the former address. Once it is dropped, setPrewrited() no
    // longer reports there.
    m_task.queue.clear();
}

void VornPingTaskWrap::setPriority(int priority)
{
    if (!inRange(priority, 0, 255, "priority", "0-255"))
        return;
    QMutexLocker lock(&m_task.requestMutex);
    m_task.priority = priority;
}

void VornPingTaskWrap::setDataSize(int size)
{
    if (!inRange(size, 8, 65535, "dataSize", QT_TR_NOOP("8-65535 b")))
        return;
    QMutexLocker lock(&m_task.requestMutex);
    // The check above makes this narrowing lossless, since 65535 is the largest quint16.
    m_task.dataSize = quint16(size);
}

void VornPingTaskWrap::setTimeoutRead(int ms)
{
    if (!inRange(ms, 5, 15000, "timeout", QT_TR_NOOP("5-15000 ms")))
        return;
    QMutexLocker lock(&m_task.requestMutex);
    m_task.timeout = ms;
}

void VornPingTaskWrap::setDebug(bool on)
{
    QMutexLocker lock(&m_task.requestMutex);
    m_task.debug = on;
}

void VornPingTaskWrap::setPrewriteLock(bool on)
{
    QMutexLocker lock(&m_task.requestMutex);
    m_task.prewriteLock = on;
}

QString VornPingTaskWrap::statusString() const
{
    return textOf(kStatusTexts, status());
}

QString VornPingTaskWrap::errorToString(int code) const
{
    if (code == 0)
        return QStringLiteral("OK");
    return textOf(kErrorTexts, code);
}

qlonglong VornPingTaskWrap::isFroze()
{
    return m_elevator ? m_elevator->isFroze(&m_task) : 0;
}

double VornPingTaskWrap::pollingPerMinute()
{
    // The idle limit is 120000 ms, two minutes; a rate that has expired by it is given as zero.
    if (m_task.rate.expireAfter(kRateIdleMs))
        return 0.0;
    const double perMinute = m_task.rate.per(VornEventRate::kNsPerMinute);
    // Rounds to three decimals: 12.34567 becomes 12345.67, the floor of 12346.17 is 12346, and
    // 12.346 is returned.
    return std::floor(perMinute * 1000.0 + 0.5) / 1000.0;
}

// Writing the property restarts the measurement whatever the value; the parameter is there because
// a property's WRITE function has to take one.
void VornPingTaskWrap::pollingPerMinute(double ignored)
{
    Q_UNUSED(ignored)
    m_task.rate.restart();
}

void VornPingTaskWrap::copy(const QVariant& vtask)
{
    // The cast gives null for a value that holds no QObject as well as for an object of another
    // class, so both end in the same refusal.
    auto* other = qobject_cast<VornPingTaskWrap*>(vtask.value<QObject*>());
    if (!other) {
        refusal().wrongType(tr("вызов функции: %1 аргумент не является объектом %2")
                                .arg(QStringLiteral("copy(task);"), QStringLiteral("PingTaskWrap")));
        return;
    }
    // Copying a task onto itself would change nothing but drop its queue link.
    if (other == this)
        return;
    // The request alone is taken over; status, error, rate and both clocks stay this object's own.
    const PINGASK& from = other->m_task;
    QMutexLocker lock(&m_task.requestMutex);
    m_task.ipAddress = from.ipAddress;
    m_task.priority = from.priority;
    m_task.timeout = from.timeout;
    m_task.debug = from.debug;
    m_task.dataSize = from.dataSize;
    m_task.prewriteLock = from.prewriteLock;
    m_task.queue.clear();
}

bool VornPingTaskWrap::perform()
{
    if (!m_elevator)
        return false;
    // A start made now replaces a delayed one; left running, the timer would start the task a
    // second time.
    m_performTimer->stop();
    const qlonglong since = m_lastPerform.elapsed() + m_lastPerformed.elapsed();
    // Emitted before the hand-over, so a directly connected handler can still change the request
    // that appendTask() gets.
    emit preQueue(since);
    if (!m_elevator->appendTask(&m_task)) {
        if (m_task.debug)
            VORN_TRACE << objectName() << "false";
        return false;
    }
    // Restarted for an accepted task alone: after a refusal lastPerform goes on counting from the
    // previous accepted start, and inQueue is not emitted.
    m_lastPerform.start();
    emit inQueue(since);
    return true;
}

// Zero starts the task at once within this call; 1 to 90000 arms the timer, and a second call
// replaces the first delay instead of adding a run. The result of perform() is not passed on.
void VornPingTaskWrap::perform(int ms)
{
    if (!inRange(ms, 0, kPerformDelayMax, "perform(ms)", QT_TR_NOOP("0-90000 ms")))
        return;
    if (ms == 0) {
        perform();
        return;
    }
    m_performTimer->start(ms);
    if (m_task.debug)
        VORN_TRACE << objectName() << ms << "ms";
}

void VornPingTaskWrap::perform_cancel()
{
    m_performTimer->stop();
    if (m_elevator)
        m_elevator->removeBoundTasks(&m_task, this);
    m_performTimer->stop();
}

// Drops a delayed start but leaves a task that is already queued where it is, unlike
// perform_cancel().
void VornPingTaskWrap::perform_stop()
{
    m_performTimer->stop();
}

void VornPingTaskWrap::froze(qlonglong ms)
{
    if (!inRange(ms, 0, kFrozeMax, "froze(ms)", QT_TR_NOOP("0-30000 ms")))
        return;
    if (m_elevator)
        m_elevator->froze(&m_task, ms);
}

int VornPingTaskWrap::tasksSize()
{
    return m_elevator ? m_elevator->tasksSize(&m_task) : 0;
}

QVariant VornPingTaskWrap::all_counters()
{
    return m_elevator ? m_elevator->all_counters(m_task.ipAddress) : QVariant(false);
}

// The elevator is given the address and not the task, so the counters cleared here are the ones
// that other tasks with this address read too.
QVariant VornPingTaskWrap::clear_counters()
{
    if (!m_elevator)
        return QVariant(false);
    m_elevator->clear_counters(m_task.ipAddress);
    return all_counters();
}

// Blocks the calling thread without an event loop: the queue lets it go
// through the task's completion, and no performed() follows for that end.
bool VornPingTaskWrap::waitForReadyRead(int msecs)
{
    if (m_task.debug)
        VORN_TRACE << objectName() << msecs;
    const bool done = m_task.completion.await(msecs);
    if (m_task.debug)
        VORN_TRACE << objectName() << (done ? "true" : "false");
    return done;
}

void VornPingTaskWrap::setPerformed()
{
    m_task.completion.delivered();
    // The error decides the status: a timeout, -4, gives -2 and the text "ошибка", while 0 gives 0
    // and "выполнено".
    m_task.status.storeRelease(m_task.error.loadAcquire() != 0 ? -2 : 0);
    m_task.rate.mark();
    // Stopped before performed() is emitted, so a handler can arm the next run with perform(ms)
    // and keep it.
    m_performTimer->stop();
    if (m_task.debug)
        VORN_TRACE << objectName() << "performed";
    m_lastPerformed.start();
    emit performed();
}

void VornPingTaskWrap::setPrewrited()
{
    if (m_task.debug)
        VORN_TRACE << objectName() << "prewrited";
    // Directly connected handlers finish before the queue is told, so what they do to the task
    // comes ahead of prewriteHandled().
    emit prewrited(m_lastPerformed.elapsed());
    if (VornPingQueue* queue = m_task.queue.data())
        queue->prewriteHandled(&m_task);
}

// A frozen task is postponed, not lost: the timer calls perform() again after ms, in place of a
// delay that was already pending.
void VornPingTaskWrap::setFroze(qlonglong ms)
{
    if (m_task.debug)
        VORN_TRACE << objectName() << "frozen: wait" << ms;
    emit frozen(ms);
    m_performTimer->start(int(ms));
}
