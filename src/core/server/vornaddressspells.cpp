/*
 * Counts the connections closed per peer address, logging the first of a spell at once and the
 * total when the spell is over. One single-shot timer serves all addresses: refused starts it, and
 * endQuietSpells restarts it while spells remain.
 */
#include "vornaddressspells.h"

#include "vornmonotonicclock.h"
#include "vornserverlog.h"

VornAddressSpells::VornAddressSpells(QObject* owner) : m_owner(owner)
{
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { endQuietSpells(); });
}

void VornAddressSpells::refused(const QHostAddress& peer, int limit)
{
    Spell& spell = m_spells[peer];
    if (spell.count++ == 0)
        VLOG_OWNER(tr("с адреса %1 открыто %2 соединений, предел одного адреса: новые соединения с него закрываются")
                       .arg(peer.toString())
                       .arg(limit),
                   0);
    spell.lastNs = VornMonotonicClock::nowNs();
    // A running timer is left alone, so steady refusals cannot put off the sweep. With a 60 s
    // interval and refusals at 0 and 10 s, the sweep at 60 s sees 50 s of quiet and keeps the
    // spell; the one at 120 s ends it.
    if (!m_timer.isActive())
        m_timer.start(logExpireInterval());
}

// A spell ends between one and two series intervals after its last refusal.
void VornAddressSpells::endQuietSpells()
{
    // Widened before the multiplication, since from 2148 ms on the nanoseconds no longer fit an
    // int.
    const qint64 quietNs = qint64(logExpireInterval()) * 1000000;
    const qint64 now = VornMonotonicClock::nowNs();
    for (auto it = m_spells.begin(); it != m_spells.end();) {
        if (now - it->lastNs < quietNs) {
            ++it;
            continue;
        }
        VLOG_OWNER(tr("с адреса %1 закрыто соединений сверх предела: %2").arg(it.key().toString()).arg(it->count),
                   1);
        it = m_spells.erase(it);
    }
    if (!m_spells.isEmpty())
        m_timer.start(logExpireInterval());
}
