/*
 * Counts the open connections in two hashes, one entry per connection and one number per peer
 * address, which add and remove change together. The entry keeps the peer it was counted under, so
 * remove lowers the right number without asking the connection. The idle list names the candidates
 * for closing, and their entries lead back to the connections.
 */
#include "vornhttpconnectiontable.h"

#include <algorithm>

#include "vornhttpconnection.h"

VornHttpConnectionTable::~VornHttpConnectionTable()
{
    m_idle.setWatch(nullptr);
    clear();
}

QHostAddress VornHttpConnectionTable::peerOf(const QHostAddress& address)
{
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok ? QHostAddress(v4) : address;
}

void VornHttpConnectionTable::add(VornHttpConnection* connection)
{
    // The connection must not be counted yet: insert would replace its entry, while the peer's
    // number would still rise.
    const QHostAddress peer = peerOf(connection->peerHostAddress());
    m_entries.insert(connection, Entry{connection, peer});
    ++m_perPeer[peer];
    connection->setTable(this);
}

bool VornHttpConnectionTable::remove(QObject* connection)
{
    // Only the pointer's value is looked up here; the object itself is not touched.
    const auto it = m_entries.find(connection);
    if (it == m_entries.end())
        return false;
    const auto held = m_perPeer.find(it->peer);
    // A peer's last connection takes its number along, or the hash would grow with each address
    // ever seen.
    if (held != m_perPeer.end() && --*held <= 0)
        m_perPeer.erase(held);
    m_entries.erase(it);
    return true;
}

bool VornHttpConnectionTable::closeLongestIdle()
{
    while (QObject* first = m_idle.first()) {
        VornHttpConnection* connection = m_entries.value(first).connection.data();
        // Only counted connections stand on the list; a stray one would
        // stay first for ever.
        if (!connection)
            return false;
        // A refusal has to take the connection off the idle list, or the loop would meet the same
        // one again.
        if (connection->closeIfIdle())
            return true;
    }
    return false;
}

QList<VornHttpConnection*> VornHttpConnectionTable::live() const
{
    QList<VornHttpConnection*> connections;
    for (const Entry& entry : m_entries) {
        if (entry.connection)
            connections << entry.connection.data();
    }
    std::sort(connections.begin(), connections.end(),
              [](const VornHttpConnection* a, const VornHttpConnection* b) { return a->uniqId() < b->uniqId(); });
    return connections;
}

void VornHttpConnectionTable::clear()
{
    // The loop runs over a copy with the members already empty, so a call back into the table
    // would find nothing counted.
    const QHash<QObject*, Entry> entries = m_entries;
    m_entries.clear();
    m_perPeer.clear();
    for (const Entry& entry : entries) {
        if (entry.connection)
            entry.connection->setTable(nullptr);
    }
}
