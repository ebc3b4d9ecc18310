/*
 * Keeps a small ring of address and object pairs: a lookup scans it, and forgetting blanks the
 * matching slots without moving m_next.
 */
#include "knownobjects.h"

QObject* KnownObjects::find(qint64 objectId) const
{
    for (const Entry& entry : m_entries) {
        if (entry.object && entry.objectId == objectId)
            return entry.object;
    }
    return nullptr;
}

void KnownObjects::remember(qint64 objectId, QObject* object)
{
    m_entries[m_next] = Entry{objectId, object};
    // With two slots m_next runs 0, 1, 0, so a third entry overwrites the first.
    m_next = (m_next + 1) % kEntries;
}

void KnownObjects::forgetId(qint64 objectId)
{
    for (Entry& entry : m_entries) {
        if (entry.objectId == objectId)
            entry = Entry();
    }
}

void KnownObjects::forgetObject(const QObject* object)
{
    for (Entry& entry : m_entries) {
        if (entry.object == object)
            entry = Entry();
    }
}
