/*
 * Binds a socket to port 0 on loopback and asks the system which number it chose.
 */
#include "freetcpport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

FreeTcpPort::FreeTcpPort()
{
    m_descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_descriptor < 0)
        return;
    // The option has to be set before bind. The address goes in with port 0 and getsockname
    // overwrites it; if any step fails, m_port stays 0.
    const int on = 1;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (::setsockopt(m_descriptor, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) == 0
        && ::bind(m_descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0
        && ::getsockname(m_descriptor, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        m_port = ntohs(address.sin_port);
}

FreeTcpPort::~FreeTcpPort()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}
