/*
 * Joins two pseudo-terminal pairs with one thread that sleeps in poll() and copies what either
 * master receives to the other. Host-bound writes come from this thread and from sendToHost(), so
 * both take m_toHost. A pipe wakes the thread when the line is destroyed.
 */
#include "ptyline.h"

#include <QMutexLocker>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

PtyLine::PtyLine()
{
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        m_wake[0] = m_wake[1] = -1;
    if (isValid())
        m_thread = std::thread([this] { relay(); });
}

PtyLine::~PtyLine()
{
    // The flag is set before the byte is written, so the woken thread sees it and leaves its loop.
    m_stop = true;
    if (m_thread.joinable()) {
        const char stop = 0;
        (void)::write(m_wake[1], &stop, 1);
        // The thread polls the pipe, so its ends are closed only after it has finished.
        m_thread.join();
    }
    for (int fd : m_wake) {
        if (fd >= 0)
            ::close(fd);
    }
}

void PtyLine::sendToHost(const QByteArray& bytes)
{
    QMutexLocker lock(&m_toHost);
    m_host.writeMaster(bytes);
}

void PtyLine::relay()
{
    while (!m_stop) {
        pollfd fds[3] = {{m_host.master(), POLLIN, 0}, {m_device.master(), POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 3, -1) <= 0)
            continue;
        if (fds[0].revents & POLLIN)
            forward(m_host, m_device);
        if (fds[1].revents & POLLIN)
            forward(m_device, m_host);
    }
}

// A far end whose buffer is full (no program has the port open) takes
// what fits; the rest is dropped.
void PtyLine::forward(PtyPair& from, PtyPair& to)
{
    char buffer[4096];
    const ssize_t n = ::read(from.master(), buffer, sizeof buffer);
    if (n <= 0)
        return;
    const QByteArray bytes(buffer, int(n));
    if (&to == &m_host) {
        QMutexLocker lock(&m_toHost);
        to.writeMaster(bytes);
    } else {
        to.writeMaster(bytes);
    }
}
