/*
 * Connects to a Unix-domain socket by system calls and hands the descriptor to the TCP socket
 * class only after both the file and the peer have passed the owner check.
 */
#include "qtunixsocket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "qtunixsocketaddress.h"

namespace {

bool isSocketOf(const QByteArray& fileName, uid_t owner)
{
    // lstat does not follow links, so a symbolic link to a socket is refused too.
    struct stat info;
    return ::lstat(fileName.constData(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_uid == owner;
}

bool peerIs(int fd, uid_t owner)
{
    ucred peer;
    socklen_t length = sizeof(peer);
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == owner;
}

} // namespace

QtUnixSocket::QtUnixSocket(QObject* parent)
    : QTcpSocket(parent)
{
}

bool QtUnixSocket::connectTo(const QString& path, uid_t owner)
{
    const QtUnixSocketAddress address(path);
    if (!isSocketOf(address.fileName(), owner))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    if (::connect(fd, address.address(), address.length()) != 0 || !peerIs(fd, owner)
        || !setSocketDescriptor(fd, ConnectedState, ReadWrite)) {
        ::close(fd);
        // The descriptor is still this method's own here, so it has been closed.
        return false;
    }
    return true;
}
