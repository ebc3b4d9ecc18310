/*
 * Fills a socket address from a path; the length counts the name without a terminator, so a name
 * may fill the whole field.
 */
#include "qtunixsocketaddress.h"

#include <cstddef>
#include <cstring>

QtUnixSocketAddress::QtUnixSocketAddress(const QString& path)
    : m_fileName(path.toLatin1().left(int(sizeof(sockaddr_un::sun_path))))
{
    std::memset(&m_address, 0, sizeof(m_address));
    m_address.sun_family = AF_UNIX;
    std::memcpy(m_address.sun_path, m_fileName.constData(), size_t(m_fileName.size()));
    m_length = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(m_fileName.size()));
}
