/*
 * Decides what becomes of each new connection and whether the listeners accept at all. The owner
 * reports its counts through update and idleChanged, which move m_fill between Room, Reclaiming
 * and Paused, while m_failed separately remembers a failed accept until there is room again.
 * Changes to the listeners go through setAccepting, where a hold overrides the rest. A limit of
 * zero or less is no limit.
 */
#include "vornacceptgate.h"

#include "vornhttpserver.h"

#include "vornserverlog.h"

namespace {

// A listener paused by a failed accept tries again after this pause.
constexpr int kRetryMs = 1000;

} // namespace

VornAcceptGate::VornAcceptGate(QObject* logOwner, Listeners listeners)
    : m_logOwner(logOwner), m_listeners(std::move(listeners))
{
    m_retry.setSingleShot(true);
    m_retry.setInterval(kRetryMs);
    connect(&m_retry, &QTimer::timeout, this, &VornAcceptGate::retry);
}

void VornAcceptGate::watch(QTcpServer* listener)
{
    // The unique connection lets the same listener be watched twice without its failures being
    // handled twice.
    connect(listener, &QTcpServer::acceptError, this, &VornAcceptGate::acceptFailed, Qt::UniqueConnection);
}

VornAcceptGate::Admission VornAcceptGate::admit(int open, int ofAddress) const
{
    // The address's share is tested first, so a peer that has used it up cannot push out another's
    // idle connection. With a limit of 100 and a share of 10, admit(100, 10) gives RefuseAddress,
    // admit(100, 9) TakeIdlePlace and admit(99, 9) Take.
    if (m_addressLimit > 0 && ofAddress >= m_addressLimit)
        return Admission::RefuseAddress;
    if (m_limit > 0 && open >= m_limit)
        return Admission::TakeIdlePlace;
    return Admission::Take;
}

void VornAcceptGate::update(int open, bool anyIdle)
{
    m_open = open;
    if (m_limit > 0 && open >= m_limit) {
        // Only the step up from Room starts a spell; further updates at the limit keep its
        // counters and log nothing.
        if (m_fill == Fill::Room)
            beginFullSpell(anyIdle);
        setFill(anyIdle ? Fill::Reclaiming : Fill::Paused);
        return;
    }
    if (m_fill != Fill::Room)
        endFullSpell();
    // Must be read before m_fill is overwritten. After Reclaiming the listeners are still
    // accepting, so only a pause or a failed accept calls for a restart.
    const bool resume = m_fill == Fill::Paused || m_failed;
    m_fill = Fill::Room;
    if (!resume)
        return;
    m_failed = false;
    m_retry.stop();
    setAccepting(true);
}

void VornAcceptGate::idleChanged(bool anyIdle)
{
    if (m_fill != Fill::Room)
        setFill(anyIdle ? Fill::Reclaiming : Fill::Paused);
}

// The lines of a spell at the limit: its start, and its end with what it
// cost; the turns between taking idle places and waiting stay unlogged,
// as they may come with every request.
void VornAcceptGate::beginFullSpell(bool anyIdle)
{
    m_spellTaken = 0;
    m_spellRefused = 0;
    if (anyIdle)
        VLOG_FROM(m_logOwner, __FILE__, "update",
                  tr("достигнут предел соединений %1: новые занимают места дольше всех простаивающих").arg(m_limit), LogError);
    else
        VLOG_FROM(m_logOwner, __FILE__, "update",
                  tr("достигнут предел соединений %1: прием новых приостановлен").arg(m_limit), LogError);
}

void VornAcceptGate::endFullSpell()
{
    VLOG_FROM(m_logOwner, __FILE__, "update",
              tr("прием соединений возобновлен; закрыто простаивающих ради новых: %1, закрыто новых без места: %2")
                  .arg(m_spellTaken)
                  .arg(m_spellRefused),
              LogWarning);
}

void VornAcceptGate::setFill(Fill fill)
{
    if (fill == m_fill)
        return;
    m_fill = fill;
    setAccepting(fill != Fill::Paused);
}

// The listener has paused itself already.
void VornAcceptGate::setHeld(bool held)
{
    if (held == m_held)
        return;
    m_held = held;
    // setAccepting combines this with m_held, so the one call stops the listeners as a hold begins
    // and brings back what m_fill allows as it ends.
    setAccepting(m_fill != Fill::Paused);
}

void VornAcceptGate::acceptFailed(QAbstractSocket::SocketError)
{
    auto* listener = qobject_cast<QTcpServer*>(sender());
    // Only the first failure is logged: m_failed stays set through the retries until update finds
    // room.
    if (!m_failed)
        VLOG_FROM(m_logOwner, __FILE__, "acceptError",
                  tr("не смог принять соединение: %1; открыто соединений %2")
                      .arg(listener ? listener->errorString() : QString())
                      .arg(m_open),
                  LogFailure);
    m_failed = true;
    m_retry.start();
}

void VornAcceptGate::retry()
{
    // While the gate is paused for want of places the retry does nothing; update or idleChanged
    // will start the listeners.
    if (m_fill != Fill::Paused)
        setAccepting(true);
}

void VornAcceptGate::setAccepting(bool on)
{
    on = on && !m_held;
    // The list is asked for anew each time, so the gate keeps no listener pointers that could go
    // stale.
    for (VornHttpServer* listener : m_listeners()) {
        if (listener && listener->isListening())
            listener->setAccepting(on);
    }
}
