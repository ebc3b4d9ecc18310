#ifndef VORNSIGPIPEGUARD_H
#define VORNSIGPIPEGUARD_H

#include <signal.h>

// Holds SIGPIPE back from the calling thread while the directory library
// writes to its socket. The library writes with plain write(), so a server
// that has closed the link would otherwise end the whole host with the
// signal; a signal raised meanwhile is taken and dropped, and the library
// sees the write fail with EPIPE instead.
class VornSigpipeGuard
{
public:
    VornSigpipeGuard();
    ~VornSigpipeGuard();
    VornSigpipeGuard(const VornSigpipeGuard&) = delete;
    VornSigpipeGuard& operator=(const VornSigpipeGuard&) = delete;

private:
    sigset_t m_before;
    bool m_blockedHere = false;
};

#endif
