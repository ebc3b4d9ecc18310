/*
 * Opens a pseudo-terminal pair and plays the device end of it with timed reads and plain writes.
 * The constructor puts the slave into raw mode, so bytes pass without echo or newline translation,
 * and makes the master non-blocking, so readMaster() does its waiting in poll().
 */
#include "ptypair.h"

#include <QElapsedTimer>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

PtyPair::PtyPair()
{
    char name[256] = {};
    if (openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
        m_master = -1;
        return;
    }
    termios raw;
    tcgetattr(m_slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(m_slave, TCSANOW, &raw);
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    m_slavePath = QString::fromLocal8Bit(name);
}

PtyPair::~PtyPair()
{
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
}

QByteArray PtyPair::readMaster(int count, int timeoutMs)
{
    QByteArray bytes;
    QElapsedTimer clock;
    clock.start();
    while (bytes.size() < count) {
        // The timeout covers the whole call: after 30 ms of 100, the next poll() waits 70 at most.
        const int left = timeoutMs - int(clock.elapsed());
        if (left <= 0)
            break;
        pollfd fd{m_master, POLLIN, 0};
        if (poll(&fd, 1, left) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n > 0)
            bytes.append(buffer, int(n));
    }
    return bytes;
}

bool PtyPair::writeMaster(const QByteArray& bytes)
{
    int done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0)
            return false;
        // A write may take only part of the bytes; the next round goes on from there.
        done += int(n);
    }
    return true;
}
