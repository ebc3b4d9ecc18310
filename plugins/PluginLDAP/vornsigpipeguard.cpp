/*
 * Blocks SIGPIPE in the constructor and, if it was not blocked before, drains it and restores the
 * old mask in the destructor.
 */
#include "vornsigpipeguard.h"

#include <cerrno>
#include <pthread.h>
#include <time.h>

VornSigpipeGuard::VornSigpipeGuard()
{
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    if (pthread_sigmask(SIG_BLOCK, &pipe, &m_before) == 0)
        m_blockedHere = !sigismember(&m_before, SIGPIPE);
}

VornSigpipeGuard::~VornSigpipeGuard()
{
    if (!m_blockedHere)
        return;
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    // Only a signal this thread raised while the library wrote is pending.
    const timespec none = {0, 0};
    // Drained before unblocking, or the pending signal would be delivered.
    while (sigtimedwait(&pipe, nullptr, &none) == SIGPIPE) {
    }
    pthread_sigmask(SIG_SETMASK, &m_before, nullptr);
}
