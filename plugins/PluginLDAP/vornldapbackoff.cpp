/*
 * Keeps, for each server that gave no answer, its last error and the time of that try. Callers ask
 * verdict() before a call and afterwards report through noAnswer() or answered(). One mutex guards
 * the list and the interval.
 */
#include "vornldapbackoff.h"

#include <ldap.h>

VornLdapBackoff& VornLdapBackoff::shared()
{
    static VornLdapBackoff list;
    return list;
}

int VornLdapBackoff::intervalMs() const
{
    const QMutexLocker locker(&m_lock);
    return m_intervalMs;
}

void VornLdapBackoff::setIntervalMs(int msecs)
{
    const QMutexLocker locker(&m_lock);
    m_intervalMs = qBound(0, msecs, kLongestIntervalMs);
    if (m_intervalMs == 0)
        m_spells.clear();
}

VornLdapBackoff::Verdict VornLdapBackoff::verdict(const QString& uri, qint64 nowMs) const
{
    const QMutexLocker locker(&m_lock);
    const auto spell = m_spells.constFind(keyOf(uri));
    if (spell == m_spells.cend())
        return {};
    // The interval is applied when asked, so a change also affects running spells. Last try at
    // 10000, interval 30000: at 25000 there are 15000 ms left, at 40000 the next try is allowed.
    const qint64 remaining = spell->lastTryMs + m_intervalMs - nowMs;
    if (remaining <= 0)
        return {};
    return {true, spell->failure, remaining};
}

bool VornLdapBackoff::noAnswer(const QString& uri, const Failure& failure, qint64 nowMs)
{
    const QMutexLocker locker(&m_lock);
    if (m_intervalMs == 0)
        return false;
    const QString key = keyOf(uri);
    auto spell = m_spells.find(key);
    const bool begins = spell == m_spells.end();
    if (begins) {
        // Room is made only for a new server; a repeated failure renews its own entry.
        if (m_spells.size() >= kMostDirectories)
            forgetOldest();
        spell = m_spells.insert(key, Spell());
    }
    spell->failure = failure;
    spell->lastTryMs = nowMs;
    return begins;
}

void VornLdapBackoff::answered(const QString& uri)
{
    const QMutexLocker locker(&m_lock);
    m_spells.remove(keyOf(uri));
}

// The caller must hold m_lock, and the list must not be empty. The search is linear, bounded by
// kMostDirectories.
void VornLdapBackoff::forgetOldest()
{
    auto oldest = m_spells.begin();
    for (auto spell = m_spells.begin(); spell != m_spells.end(); ++spell) {
        if (spell->lastTryMs < oldest->lastTryMs)
            oldest = spell;
    }
    m_spells.erase(oldest);
}

bool VornLdapBackoff::isNoAnswer(int code, bool opening)
{
    return code == LDAP_TIMEOUT || (opening && code == LDAP_SERVER_DOWN);
}
