#ifndef VORNPEERCREDENTIALS_H
#define VORNPEERCREDENTIALS_H

#include <QtGlobal>

// Who is at the other end of a connected local socket, as the kernel noted
// it when the connection was made (SO_PEERCRED): a check of a local peer
// that the peer cannot talk its way around.
class VornPeerCredentials
{
public:
    // Unknown for a descriptor that is no connected local socket.
    static VornPeerCredentials of(qintptr descriptor);

    bool known() const { return m_known; }
    qint64 pid() const { return m_pid; }
    uint uid() const { return m_uid; }
    // Known, and the peer is process `pid` (a real one, above 0) running as
    // user `uid`.
    bool is(qint64 pid, uint uid) const;

private:
    bool m_known = false;
    qint64 m_pid = 0;
    uint m_uid = 0;
};

#endif
