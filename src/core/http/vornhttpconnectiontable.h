#ifndef VORNHTTPCONNECTIONTABLE_H
#define VORNHTTPCONNECTIONTABLE_H

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPointer>

#include "vornhttpidlelist.h"

class QObject;
class VornHttpConnection;

// The open HTTP connections: how many each peer address holds and which of
// them wait for a request, the longest waiting first. A connection counts
// from its accept until its client has gone (its descriptor is closed then,
// though the connection may live on a while); each step looks into two
// hashes, whatever the number open.
class VornHttpConnectionTable
{
public:
    VornHttpConnectionTable() = default;
    // The connections outlive the table: they are let go.
    ~VornHttpConnectionTable();
    VornHttpConnectionTable(const VornHttpConnectionTable&) = delete;
    VornHttpConnectionTable& operator=(const VornHttpConnectionTable&) = delete;

    // The form an address is counted in: a client of IPv4 on a port of both
    // families is the same peer as on an IPv4 port.
    static QHostAddress peerOf(const QHostAddress& address);

    int size() const { return m_entries.size(); }
    int heldBy(const QHostAddress& peer) const { return m_perPeer.value(peer); }
    bool anyIdle() const { return !m_idle.isEmpty(); }
    VornHttpIdleList& idleList() { return m_idle; }

    void add(VornHttpConnection* connection);
    // False when the connection was not counted (any more).
    bool remove(QObject* connection);
    // Closes the connection that has waited longest for a request and no
    // longer counts it; false when none waits. Those whose next request has
    // come meanwhile go off the idle list on the way.
    bool closeLongestIdle();
    // The live connections in the order they came.
    QList<VornHttpConnection*> live() const;
    // Counts none any more and lets each go.
    void clear();

private:
    struct Entry
    {
        QPointer<VornHttpConnection> connection;
        QHostAddress peer;
    };

    QHash<QObject*, Entry> m_entries;
    QHash<QHostAddress, int> m_perPeer;
    VornHttpIdleList m_idle;
};

#endif
