/*
 * Claims a name by binding a Unix socket to it and keeps the claim for as long as the descriptor
 * in m_fd stays open.
 */
#include "vornkepinstancelock.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const char* const namePrefix = "VornKep_streamer/";

} // namespace

VornKepInstanceLock::VornKepInstanceLock(const QString& key)
    : m_key(key)
{
}

VornKepInstanceLock::~VornKepInstanceLock()
{
    release();
}

VornKepInstanceLock::Result VornKepInstanceLock::take()
{
    if (m_fd >= 0)
        return Taken;
    const QByteArray name = QByteArray(namePrefix) + m_key.toUtf8();
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // The leading zero byte puts the name in the abstract namespace.
    const size_t length = qMin(size_t(name.size()), sizeof address.sun_path - 1);
    std::memcpy(address.sun_path + 1, name.constData(), length);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Failed;
    // In the abstract namespace every byte within this size belongs to the name, so trailing zeros
    // must not be counted.
    const socklen_t size = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + length);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), size) != 0) {
        // Saved first, because close() may overwrite errno.
        const int error = errno;
        ::close(fd);
        return error == EADDRINUSE ? Held : Failed;
    }
    m_fd = fd;
    return Taken;
}

void VornKepInstanceLock::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // Makes a second release, such as the destructor's, do nothing, and lets take() bind again.
    m_fd = -1;
}
