/*
 * Asks the system for an accepted socket's remote address, in storage large enough for IPv4 and
 * IPv6.
 */
#include "vornsocketpeer.h"

#include <sys/socket.h>

QHostAddress VornSocketPeer::addressOf(qintptr socketDescriptor)
{
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(int(socketDescriptor), reinterpret_cast<sockaddr*>(&peer), &length) != 0)
        return QHostAddress();
    return QHostAddress(reinterpret_cast<const sockaddr*>(&peer));
}
