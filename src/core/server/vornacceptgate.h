#ifndef VORNACCEPTGATE_H
#define VORNACCEPTGATE_H

#include <QAbstractSocket>
#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>

class QTcpServer;
class VornHttpServer;

// Keeps the open HTTP connections under a limit below the file limit, and
// each peer address under its share of it. At the limit a new connection
// takes the place of the one that has waited longest for a request, as
// long as one waits; with none waiting the listeners stop accepting, so new
// clients wait in the kernel's queue instead of every accept failing for
// want of descriptors, and they accept again once a connection has closed
// or waits. An accept that fails all the same (the descriptors went
// elsewhere) pauses its listener; it is tried again when a connection
// closes or after a pause, never in a loop.
class VornAcceptGate : public QObject
{
    Q_OBJECT
public:
    using Listeners = std::function<QList<VornHttpServer*>()>;

    // What becomes of a connection just accepted.
    enum class Admission {
        Take,           // there is room for it
        TakeIdlePlace,  // the table is full: the longest-idle connection makes room
        RefuseAddress,  // its address holds its share of the table already
    };

    VornAcceptGate(QObject* logOwner, Listeners listeners);

    int limit() const { return m_limit; }
    void setLimit(int limit) { m_limit = limit; }
    // Only then does it matter whether connections wait for a request.
    bool atLimit() const { return m_fill != Fill::Room; }
    int addressLimit() const { return m_addressLimit; }
    void setAddressLimit(int limit) { m_addressLimit = limit; }
    void watch(QTcpServer* listener);

    // With the connections open and those of the new one's address.
    Admission admit(int open, int ofAddress) const;
    // A connection took an idle one's place, or found none and was closed.
    void tookIdlePlace() { ++m_spellTaken; }
    void refusedFull() { ++m_spellRefused; }
    // After a connection opened or closed, with the number now open and
    // whether any waits for a request.
    void update(int open, bool anyIdle);
    // A connection began or stopped waiting, the number open unchanged.
    void idleChanged(bool anyIdle);
    // Held, the listeners keep their ports but accept nothing: a restart
    // lets new clients wait in the kernel's queue instead of refusing them.
    void setHeld(bool held);

private:
    enum class Fill {
        Room,        // below the limit
        Reclaiming,  // at the limit: new connections take idle ones' places
        Paused,      // at the limit with none idle: new clients wait
    };

    void beginFullSpell(bool anyIdle);
    void endFullSpell();
    void setFill(Fill fill);
    void acceptFailed(QAbstractSocket::SocketError error);
    void retry();
    void setAccepting(bool on);

    QObject* m_logOwner;
    Listeners m_listeners;
    int m_limit = 0;
    int m_addressLimit = 0;
    int m_open = 0;
    Fill m_fill = Fill::Room;
    // Of the spell at the limit under way.
    qint64 m_spellTaken = 0;
    qint64 m_spellRefused = 0;
    bool m_failed = false;
    bool m_held = false;
    QTimer m_retry;
};

#endif
