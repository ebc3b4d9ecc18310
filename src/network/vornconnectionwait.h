#ifndef VORNCONNECTIONWAIT_H
#define VORNCONNECTIONWAIT_H

#include <functional>

class QEventLoop;

// A client's wait for its link to come up, shared by the local and the
// WebSocket client. The thread's events run meanwhile in slices, so that a
// handler that closes the client ends the wait at its next slice; a long
// wait takes longer slices.
class VornConnectionWait
{
public:
    enum class Outcome
    {
        Up,
        // Closed, refused or dropped before the time was up.
        Failed,
        // The time ran out; the link may still be connecting.
        TimedOut,
    };

    struct Slices
    {
        int shortMs;
        int longMs;
        // A wait of at least this long is cut into `perWait` slices of at
        // most `longMs`.
        int longWaitMs;
        int perWait;
    };
    // The slices of the local and WebSocket clients, so that a close
    // request ends their waits.
    static constexpr Slices kClientSlices {10, 25, 1000, 100};

    // What the wait asks of the client's link.
    struct Link
    {
        std::function<bool()> closing;
        std::function<bool()> up;
        std::function<bool()> connecting;
        // Connects the link's signals that end a slice early to `loop`.
        std::function<void(QEventLoop& loop)> wake;
    };

    VornConnectionWait() = delete;

    static Outcome run(int ms, const Slices& slices, const Link& link);
};

#endif
