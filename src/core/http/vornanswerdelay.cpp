#include "vornanswerdelay.h"

#include <QAbstractEventDispatcher>
#include <QSocketNotifier>

#include "vornepolldispatcher.h"
#include "vornmonotonicclock.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace {

// Answers run in turns with the event loop between them: the requests their
// clients send next are read and start their delay at once, instead of all
// after the whole batch, with the thread idle while they wait. Under Qt's own
// dispatcher each turn of the loop polls every connection, so a turn grows
// with the connections waiting: at a thousand, short turns would spend a
// fifth of the time polling. At 64 connections and a 1 ms delay, turns of
// half a millisecond left the thread idle a fifth of the time, the answers
// coming due in waves.
constexpr qint64 kTurnNs = 200000;
constexpr qint64 kTurnNsPerWaiting = 3000;
// The service's epoll set looks at the ready sockets only: between turns of
// an answer or two, the sockets that became ready are served straight from
// it, for at most a millisecond before the rest of the loop has its pass.
// At 64 connections and a 1 ms delay, 15-30 microsecond turns served a
// third more requests than 0.2 ms ones, with the same time per request.
constexpr qint64 kReadyOnlyTurnNs = 25000;
constexpr qint64 kServedTurnsNs = 1000000;
// Answers without a delay: what the loop reads between their turns is due
// at once as well, and shorter turns would only add passes (at 64
// connections, 1 ms turns served 5-8 % more than 0.2 ms ones).
constexpr qint64 kUndelayedTurnNs = 1000000;

} // namespace

using VornMonotonicClock::nowNs;

VornAnswerDelay& VornAnswerDelay::forThisThread()
{
    thread_local std::unique_ptr<VornAnswerDelay> queue(new VornAnswerDelay);
    return *queue;
}

VornAnswerDelay::VornAnswerDelay()
    : m_timerFd(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC))
{
    // Qt's own dispatcher says it is awake as a pass starts, the glib one as
    // a pass ends; both say when they are about to wait.
    m_loop = QAbstractEventDispatcher::instance();
    m_readyOnlyLoop = qobject_cast<VornEpollDispatcher*>(m_loop.data());
    if (m_loop) {
        m_afterPass = QObject::connect(m_loop, &QAbstractEventDispatcher::awake, [this] { runDueAtPass(); });
        m_beforeWait = QObject::connect(m_loop, &QAbstractEventDispatcher::aboutToBlock, [this] { runDueAtPass(); });
    }
    if (m_timerFd >= 0) {
        m_wake.reset(new QSocketNotifier(m_timerFd, QSocketNotifier::Read));
        QObject::connect(m_wake.get(), &QSocketNotifier::activated, [this] {
            std::uint64_t expirations = 0;
            if (::read(m_timerFd, &expirations, sizeof expirations) < 0 && errno == EAGAIN)
                return;
            if (m_servingSockets)
                m_armed = false;
            else
                timerCame();
        });
        return;
    }
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { timerCame(); });
}

void VornAnswerDelay::timerCame()
{
    m_armed = false;
    fire();
}

VornAnswerDelay::~VornAnswerDelay()
{
    QObject::disconnect(m_afterPass);
    QObject::disconnect(m_beforeWait);
    m_wake.reset();
    if (m_timerFd >= 0)
        ::close(m_timerFd);
}

void VornAnswerDelay::schedule(QObject* owner, int ms, std::function<void()> due)
{
    const qint64 now = nowNs();
    const qint64 dueNs = now + qint64(qMax(ms, 0)) * 1000000;
    // Almost always the last place: the delay is one setting.
    auto at = std::upper_bound(m_entries.begin(), m_entries.end(), dueNs,
                               [](qint64 value, const Entry& entry) { return value < entry.dueNs; });
    m_entries.insert(at, Entry{dueNs, owner, std::move(due), ms > 0});
    if (ms <= 0 && m_loop)
        return;
    wakeFor(m_entries.front().dueNs, now);
}

void VornAnswerDelay::runDueAtPass()
{
    if (!m_entries.empty() && m_entries.front().dueNs <= nowNs())
        fire();
}

void VornAnswerDelay::fire()
{
    qint64 now = nowNs();
    const bool delayed = !m_entries.empty() && m_entries.front().delayed;
    if (!delayed)
        now = runTurn(now, kUndelayedTurnNs);
    else if (m_readyOnlyLoop)
        now = runTurnsServingSockets(now);
    else
        now = runTurn(now, qMax(kTurnNs, qint64(m_entries.size()) * kTurnNsPerWaiting));
    if (!m_entries.empty())
        wakeFor(m_entries.front().dueNs, now);
}

// The entries due until the turn is over; the time after them.
qint64 VornAnswerDelay::runTurn(qint64 now, qint64 turnNs)
{
    const qint64 yieldAtNs = now + turnNs;
    while (!m_entries.empty() && m_entries.front().dueNs <= now && now < yieldAtNs) {
        Entry entry = std::move(m_entries.front());
        m_entries.pop_front();
        // What runs may schedule again: the entry is out of the queue first.
        if (entry.owner)
            entry.due();
        now = nowNs();
    }
    return now;
}

// A pass of the loop costs the system several calls; serving the ready
// sockets costs one.
qint64 VornAnswerDelay::runTurnsServingSockets(qint64 now)
{
    const qint64 endNs = now + kServedTurnsNs;
    for (;;) {
        now = runTurn(now, kReadyOnlyTurnNs);
        if (m_entries.empty() || m_entries.front().dueNs > now || now >= endNs || !m_readyOnlyLoop)
            return now;
        // The wake-up that comes among them needs no turn of its own.
        const bool outer = m_servingSockets;
        m_servingSockets = true;
        const bool served = m_readyOnlyLoop->serveReadySockets();
        m_servingSockets = outer;
        if (!served)
            return now;
        now = nowNs();
    }
}

// Setting the timer costs the system more than anything else here: a
// wake-up set for the same time or earlier is left alone (it looks again
// when it comes), and answers due already only need the loop not to wait.
void VornAnswerDelay::wakeFor(qint64 dueNs, qint64 nowNs)
{
    if (m_armed && m_armedNs <= dueNs)
        return;
    if (dueNs <= nowNs && m_loop) {
        m_loop->wakeUp();
        return;
    }
    armFor(dueNs, nowNs);
}

void VornAnswerDelay::armFor(qint64 dueNs, qint64 nowNs)
{
    m_armed = true;
    m_armedNs = dueNs;
    if (m_timerFd >= 0) {
        // A due time already past still fires: the value is never zero.
        itimerspec at{};
        at.it_value.tv_sec = time_t(dueNs / 1000000000);
        at.it_value.tv_nsec = long(dueNs % 1000000000);
        timerfd_settime(m_timerFd, TFD_TIMER_ABSTIME, &at, nullptr);
        return;
    }
    const qint64 leftNs = qMax<qint64>(dueNs - nowNs, 0);
    m_timer.start(int((leftNs + 999999) / 1000000));
}
