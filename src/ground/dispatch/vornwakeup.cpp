/*
 * Uses an eventfd as a lasting signal: raise adds to its counter, which keeps the descriptor
 * readable for the waits until lower reads it back to zero.
 */
#include "vornwakeup.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

VornWakeUp::VornWakeUp()
    : m_fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
}

VornWakeUp::~VornWakeUp()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void VornWakeUp::raise()
{
    const uint64_t one = 1;
    while (::write(m_fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void VornWakeUp::lower()
{
    uint64_t count = 0;
    // One read takes the whole counter, so three raises need one lower; with nothing raised the
    // non-blocking read fails at once.
    while (::read(m_fd, &count, sizeof count) < 0 && errno == EINTR) {
    }
}

bool VornWakeUp::sleepFor(qint64 ns) const
{
    pollfd fd{m_fd, POLLIN, 0};
    return pollFor(&fd, 1, ns) > 0;
}

bool VornWakeUp::sleepForEither(const VornWakeUp& one, const VornWakeUp& other, qint64 ns)
{
    pollfd fds[2] = {{one.m_fd, POLLIN, 0}, {other.m_fd, POLLIN, 0}};
    return pollFor(fds, 2, ns) > 0;
}

int VornWakeUp::pollFor(pollfd* fds, int count, qint64 ns)
{
    // A negative time becomes a look without waiting, since ppoll would refuse it with EINVAL.
    const qint64 wait = qMax<qint64>(ns, 0);
    const timespec limit{time_t(wait / 1000000000), long(wait % 1000000000)};
    int ready = 0;
    do
        ready = ppoll(fds, nfds_t(count), &limit, nullptr);
    while (ready < 0 && errno == EINTR);
    return ready;
}
