/*
 * Runs a thread that sleeps in poll() on a pipe of its own and, when one is set, on a watched
 * descriptor, with the stop deadline as the timeout. Callers change the deadline or the descriptor
 * under the mutex and then write a byte to the pipe, which makes the loop read the settings
 * afresh. A deadline or descriptor that fires is disarmed first, so it is reported once per
 * setting.
 */
#include "vornabortwatch.h"

#include <QtGlobal>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr int kDrainChunk = 16;

} // namespace

VornAbortWatch::VornAbortWatch(Fire fire)
    : m_fire(std::move(fire))
{
    // Non-blocking ends let drainWake() stop at an empty pipe and keep wake() from hanging on a
    // full one.
    if (::pipe2(m_wake, O_NONBLOCK | O_CLOEXEC) != 0)
        m_wake[0] = m_wake[1] = -1;
    m_thread = std::thread([this] { run(); });
}

VornAbortWatch::~VornAbortWatch()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    wake();
    // The pipe is closed after the join, since the thread polls and reads it until it ends.
    if (m_thread.joinable())
        m_thread.join();
    for (int& end : m_wake) {
        if (end >= 0)
            ::close(end);
        end = -1;
    }
}

void VornAbortWatch::setDeadline(int ms, const QString& reason)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_hasDeadline = true;
        m_deadline = Clock::now() + std::chrono::milliseconds(ms);
        m_deadlineReason = reason;
    }
    wake();
}

void VornAbortWatch::clearDeadline()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_hasDeadline = false;
    }
    wake();
}

void VornAbortWatch::watch(int fd, const QString& reason, QObject* receiver, const char* member)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_fd = fd;
        m_fdReason = reason;
        m_receiver = receiver;
        m_member = member;
    }
    wake();
}

// Once this returns no invocation of the receiver is posted any more.
void VornAbortWatch::unwatch()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_fd = -1;
        m_receiver = nullptr;
    }
    wake();
}

void VornAbortWatch::wake()
{
    if (m_wake[1] < 0)
        return;
    const char byte = 0;
    // A write to a full pipe may fail without loss: the bytes already there wake the thread.
    const ssize_t written = ::write(m_wake[1], &byte, 1);
    (void)written;
}

void VornAbortWatch::drainWake()
{
    char buffer[kDrainChunk];
    while (::read(m_wake[0], buffer, sizeof buffer) > 0) {
    }
}

int VornAbortWatch::pollTimeoutMs() const
{
    if (!m_hasDeadline)
        return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - Clock::now()).count();
    // The cast cuts fractions off, so 5.7 ms left counts as 5 and gives 6, which keeps poll() from
    // returning just before the deadline.
    return left <= 0 ? 0 : int(qMin<qint64>(left + 1, INT_MAX));
}

void VornAbortWatch::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_quit) {
        // Both are taken under the lock, which is then released so that callers are not held up
        // during the wait.
        const int fd = m_fd;
        const int timeout = pollTimeoutMs();
        lock.unlock();
        pollfd fds[2] = {{m_wake[0], POLLIN, 0}, {fd, POLLIN, 0}};
        const int ready = ::poll(fds, fd >= 0 ? 2 : 1, timeout);
        if (ready > 0 && (fds[0].revents & POLLIN))
            drainWake();
        lock.lock();
        if (m_quit)
            break;
        if (fireDeadline(lock))
            continue;
        // The descriptor may have been changed or dropped during the wait; comparing it with m_fd
        // discards a result for the old one.
        if (ready > 0 && fd >= 0 && fd == m_fd && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
            fireReadable(lock);
    }
}

bool VornAbortWatch::fireDeadline(std::unique_lock<std::mutex>& lock)
{
    if (!m_hasDeadline || Clock::now() < m_deadline)
        return false;
    // Cleared before the lock is released, so a deadline set during the callback is kept. The
    // reason is copied for the same cause.
    m_hasDeadline = false;
    const QString reason = m_deadlineReason;
    lock.unlock();
    m_fire(reason, true, nullptr, nullptr);
    lock.lock();
    return true;
}

// Fired under the lock, so unwatch() in the receiver's destructor cannot
// race the hand-over of the receiver.
void VornAbortWatch::fireReadable(std::unique_lock<std::mutex>&)
{
    // As the mutex is held and not recursive, the callback must not call watch(), unwatch() or the
    // deadline setters on this thread.
    m_fd = -1;
    m_fire(m_fdReason, false, m_receiver, m_member.constData());
    m_receiver = nullptr;
}
