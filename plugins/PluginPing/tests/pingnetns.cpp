/*
 * Moves the test process into its own network namespace and switches echo replies there on and
 * off. enter() runs its steps in order and stops at the first failure, leaving the cause in one
 * shared text. That text is empty only after every step has succeeded, which is how unavailable()
 * tells success from failure.
 */
#include "pingnetns.h"

#include <QFile>

#include "privatenetwork.h"

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <linux/ipv6.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const char* const kEchoSettings[] = {"/proc/sys/net/ipv4/icmp_echo_ignore_all",
                                     "/proc/sys/net/ipv6/icmp/echo_ignore_all"};

// Starts non-empty, so the namespace counts as unavailable until enter() has run.
QString& reason()
{
    static QString text = QStringLiteral("the network namespace was not entered");
    return text;
}

// Reads errno, so it must be called before another system call can change it.
QString failure(const QString& what)
{
    return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno)));
}

// An address of the documentation range on the loopback link, so that a
// test can ping an IPv6 host that is not ::1.
QString addSecondIpv6Address()
{
    const int fd = ::socket(AF_INET6, SOCK_DGRAM, 0);
    if (fd < 0)
        return failure(QStringLiteral("no socket for the IPv6 address"));
    in6_ifreq request;
    std::memset(&request, 0, sizeof(request));
    ::inet_pton(AF_INET6, PingNetns::kSecondIpv6Address, &request.ifr6_addr);
    // A prefix of 128 covers this single address and no wider network.
    request.ifr6_prefixlen = 128;
    request.ifr6_ifindex = int(::if_nametoindex("lo"));
    const bool added = ::ioctl(fd, SIOCSIFADDR, &request) == 0;
    // The text is made before the socket is closed, because close may overwrite errno.
    const QString result = added ? QString() : failure(QStringLiteral("cannot add the IPv6 address"));
    ::close(fd);
    return result;
}

} // namespace

// Before any thread is made, so that every later thread is inside too.
void PingNetns::enter()
{
    if (::geteuid() != 0) {
        reason() = QStringLiteral("no network namespace can be made here (it needs root)");
        return;
    }
    if (::unshare(CLONE_NEWNET) != 0) {
        reason() = failure(QStringLiteral("cannot make a network namespace"));
        return;
    }
    reason() = PrivateNetwork::bringLoopbackUp();
    if (reason().isEmpty())
        reason() = addSecondIpv6Address();
    if (reason().isEmpty() && !ignoreEchoes(false))
        reason() = failure(QStringLiteral("cannot set the echo settings"));
}

QString PingNetns::unavailable()
{
    return reason();
}

// Changes the IPv4 and IPv6 settings in turn; a failure on the second leaves the first already
// changed.
bool PingNetns::ignoreEchoes(bool ignore)
{
    for (const char* setting : kEchoSettings) {
        QFile file(QString::fromLatin1(setting));
        if (!file.open(QIODevice::WriteOnly) || file.write(ignore ? "1\n" : "0\n") != 2)
            return false;
    }
    return true;
}
