/*
 * Holds one call to a deadline counted from construction, with a watcher thread that the first
 * usable descriptor starts. The caller and the thread share m_state and m_socket under m_lock;
 * Running changes once, to Expired or to Done.
 */
#include "vornldapdeadline.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

VornLdapDeadline::VornLdapDeadline(int msecs)
    : m_limited(msecs > 0)
    , m_deadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(msecs))
{
}

VornLdapDeadline::~VornLdapDeadline()
{
    {
        const std::lock_guard<std::mutex> locker(m_lock);
        if (m_state == State::Running)
            m_state = State::Done;
    }
    m_wake.notify_all();
    // Joined outside the lock, which the thread must take again before its wait can return.
    if (m_watcher.joinable())
        m_watcher.join();
    if (m_socket >= 0)
        ::close(m_socket);
}

void VornLdapDeadline::watch(int descriptor)
{
    if (!m_limited || descriptor < 0)
        return;
    const int copy = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return;
    const std::lock_guard<std::mutex> locker(m_lock);
    if (m_socket >= 0)
        ::close(m_socket);
    m_socket = copy;
    // The thread acts only once, so a socket handed in after the deadline is shut here.
    if (m_state == State::Expired)
        ::shutdown(m_socket, SHUT_RDWR);
    if (!m_watcher.joinable())
        m_watcher = std::thread(&VornLdapDeadline::waitForDeadline, this);
}

bool VornLdapDeadline::expired() const
{
    const std::lock_guard<std::mutex> locker(m_lock);
    return m_state == State::Expired;
}

void VornLdapDeadline::waitForDeadline()
{
    std::unique_lock<std::mutex> locker(m_lock);
    if (!m_wake.wait_until(locker, m_deadline, [this] { return m_state != State::Running; })) {
        m_state = State::Expired;
        ::shutdown(m_socket, SHUT_RDWR);
    }
}
