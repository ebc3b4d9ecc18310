/*
 * Moves the calling thread into a fresh network namespace on construction and back again on
 * destruction. The descriptor of the old namespace ties the two ends together: -1 means there is
 * nothing to go back to. Both ends must run on the same thread, since unshare() and setns() switch
 * the namespace of the caller alone.
 */
#include "privatenetwork.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QString failure(const char* what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

}  // namespace

PrivateNetwork::PrivateNetwork()
{
    if (::geteuid() != 0) {
        m_reason = QStringLiteral("no network namespace can be made here (it needs root)");
        return;
    }
    m_previous = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (m_previous < 0) {
        m_reason = failure("cannot hold the namespace of the thread");
        return;
    }
    if (::unshare(CLONE_NEWNET) != 0) {
        m_reason = failure("cannot make a network namespace");
        ::close(m_previous);
        m_previous = -1;
        return;
    }
    // A failure here leaves the thread in the new namespace with the reason set; the destructor
    // still takes it back.
    m_reason = bringLoopbackUp();
}

PrivateNetwork::~PrivateNetwork()
{
    if (m_previous < 0)
        return;
    ::setns(m_previous, CLONE_NEWNET);
    ::close(m_previous);
}

QString PrivateNetwork::bringLoopbackUp()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return failure("no socket for the loopback link");
    ifreq request;
    std::memset(&request, 0, sizeof(request));
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags |= IFF_UP;
    up = up && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    // The text is made before close(), which could change errno.
    const QString result = up ? QString() : failure("cannot bring the loopback link up");
    ::close(fd);
    return result;
}
