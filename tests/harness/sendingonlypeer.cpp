/*
 * Connects a blocking Unix-domain stream socket and pushes bytes through it under a time limit.
 * The descriptor is kept only when both the connect and the setting of the limit succeeded;
 * otherwise the object stays unconnected and send() answers EBADF.
 */
#include "sendingonlypeer.h"

#include <QFile>

#include <cerrno>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

SendingOnlyPeer::SendingOnlyPeer(const QString& path, int sendLimitMs)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof(address.sun_path));
    // 1500 ms become 1 s and 500000 microseconds; 0 would mean no limit at all.
    const timeval sendLimit{sendLimitMs / 1000, (sendLimitMs % 1000) * 1000};
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
        || ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof(sendLimit)) != 0) {
        ::close(fd);
        return;
    }
    m_fd = fd;
}

SendingOnlyPeer::~SendingOnlyPeer()
{
    close();
}

int SendingOnlyPeer::send(const QByteArray& bytes)
{
    if (m_fd < 0)
        return EBADF;
    // MSG_NOSIGNAL: a peer the server closed gets EPIPE, not the signal.
    return ::send(m_fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size() ? 0 : errno;
}

void SendingOnlyPeer::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // The reset makes a second close, such as the destructor's, do nothing.
    m_fd = -1;
}
