/*
 * Puts a Unix-domain listener under a TCP server: the socket is created, bound and set listening
 * by system calls, then its descriptor is handed to the base class, which accepts the connections.
 * The stored path is set only on success and tells close which file to remove.
 */
#include "qtunixserversocket.h"

#include <QNetworkProxy>

#include <cerrno>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "qtunixsocketaddress.h"

namespace {

constexpr int kBacklog = 5;

} // namespace

QtUnixServerSocket::QtUnixServerSocket(QObject* parent)
    : QTcpServer(parent)
{
}

QtUnixServerSocket::QtUnixServerSocket(const QString& path, QObject* parent)
    : QTcpServer(parent)
{
    setProxy(QNetworkProxy::NoProxy);
    // The result is dropped here; after a failure path() is empty and isListening() false.
    setPath(path);
}

QtUnixServerSocket::PathResult QtUnixServerSocket::setPath(const QString& path)
{
    m_path.clear();
    const QtUnixSocketAddress address(path);
    struct stat info;
    if (::lstat(address.fileName().constData(), &info) == 0 && info.st_uid != ::geteuid())
        return ForeignFile;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Failed;
    ::unlink(address.fileName().constData());
    const bool bound = ::bind(fd, address.address(), address.length()) == 0;
    if (!bound || ::listen(fd, kBacklog) != 0 || !setSocketDescriptor(fd)) {
        // The caller reports the failing call's errno.
        const int error = errno;
        ::close(fd);
        // Only a file that this call's own bind created is removed.
        if (bound)
            ::unlink(address.fileName().constData());
        errno = error;
        return Failed;
    }
    m_path = path;
    return Listening;
}

void QtUnixServerSocket::close()
{
    QTcpServer::close();
    if (!m_path.isEmpty()) {
        ::unlink(QtUnixSocketAddress(m_path).fileName().constData());
        m_path.clear();
    }
}
