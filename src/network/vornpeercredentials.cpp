/*
 * Asks the kernel for the peer's process and user, and keeps the answer only if the call succeeds
 * and fills a whole ucred. Otherwise the result stays unknown and matches nothing.
 */
#include "vornpeercredentials.h"

#include <sys/socket.h>

VornPeerCredentials VornPeerCredentials::of(qintptr descriptor)
{
    VornPeerCredentials peer;
    ucred credentials {};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0
        || size != sizeof(credentials))
        return peer;
    peer.m_known = true;
    peer.m_pid = credentials.pid;
    peer.m_uid = uint(credentials.uid);
    return peer;
}

bool VornPeerCredentials::is(qint64 pid, uint uid) const
{
    return m_known && pid > 0 && m_pid == pid && m_uid == uid;
}
