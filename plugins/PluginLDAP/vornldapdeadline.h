#ifndef VORNLDAPDEADLINE_H
#define VORNLDAPDEADLINE_H

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// One synchronous call of the directory library held to a time limit as a
// whole. The library limits the connect and each wait for an answer, but
// not a TLS handshake: against a server that takes the connection and
// never answers, it reads the non-blocking socket in a loop for ever. At
// the deadline a thread of the guard's own shuts the socket down, which
// ends whatever step the library is in; the call then counts as timed out.
// The guard keeps a duplicate of the descriptor, so the library may close
// its own meanwhile without another socket being shut by mistake.
class VornLdapDeadline
{
public:
    // 0: no limit, nothing is watched.
    explicit VornLdapDeadline(int msecs);
    ~VornLdapDeadline();
    VornLdapDeadline(const VornLdapDeadline&) = delete;
    VornLdapDeadline& operator=(const VornLdapDeadline&) = delete;

    // The socket the call uses now (a call that connects again hands the
    // new one).
    void watch(int descriptor);
    bool expired() const;

private:
    enum class State { Running, Expired, Done };

    void waitForDeadline();

    const bool m_limited;
    const std::chrono::steady_clock::time_point m_deadline;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    State m_state = State::Running;
    int m_socket = -1;
    std::thread m_watcher;
};

#endif
