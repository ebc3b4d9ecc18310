#ifndef VORNPEEROWNER_H
#define VORNPEEROWNER_H

#include <QByteArray>
#include <QHostAddress>

// Which user holds the socket at the far end of a TCP connection made on
// this machine. A TCP peer has no credentials to ask for as a local
// socket's has; the kernel's socket table (/proc/net/tcp and tcp6) lists
// every socket of this network namespace with its two ends and its owner,
// and the peer's row is the one whose local end is the peer's end and whose
// remote end is ours.
class VornPeerOwner
{
public:
    enum class State {
        // No row has both ends: the peer is not on this machine.
        NotFound,
        // The row is there but no process holds its socket any more (closed,
        // or in TIME_WAIT, which the table shows as owned by uid 0).
        Unowned,
        Owned,
    };

    struct Endpoint
    {
        QHostAddress address;
        quint16 port = 0;
    };

    // The user the host runs as: the owner of the sockets it makes.
    static uint hostUser();

    // The owner of the peer of an accepted socket, from the tables as they
    // stand; the peer's end is filled in when the system tells it.
    static VornPeerOwner ofAccepted(qintptr descriptor, Endpoint* peer = nullptr);
    // The row of one table's text whose local end is `peer` and remote end
    // `local`; an IPv4 address and its IPv6-mapped form are one address.
    static VornPeerOwner find(const QByteArray& table, const Endpoint& peer, const Endpoint& local);

    State state() const { return m_state; }
    uint uid() const { return m_uid; }

private:
    State m_state = State::NotFound;
    uint m_uid = 0;
};

#endif
