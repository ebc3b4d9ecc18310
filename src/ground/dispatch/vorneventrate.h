#ifndef VORNEVENTRATE_H
#define VORNEVENTRATE_H

#include <QElapsedTimer>

// How often something happens, over a window of at most windowEvents events
// that starts anew when it is full or, when its owner asks, once no event
// came for a while or once it is old. Not locked: its owner guards it.
class VornEventRate
{
public:
    static constexpr quint64 kWindowEvents = 2048;
    static constexpr quint64 kUnbounded = ~quint64(0);
    static constexpr double kNsPerSecond = 1e9;
    static constexpr double kNsPerMinute = 6e10;

    explicit VornEventRate(quint64 windowEvents = kWindowEvents)
        : m_windowEvents(windowEvents)
    {
        restart();
    }

    void restart();
    // True when the event filled the window, which has started anew.
    bool mark();
    // Starts anew when no event came for longer than idleMs; true when it did.
    bool expireAfter(qint64 idleMs);
    // How long ago the window started.
    qint64 windowAgeMs() const { return m_window.elapsed(); }
    // Events per unit (kNsPerSecond, kNsPerMinute) over the window; 0 with
    // fewer than three, too few to tell a rate.
    double per(double unitNs) const;

private:
    QElapsedTimer m_window;
    QElapsedTimer m_sinceLast;
    quint64 m_windowEvents;
    quint64 m_events = 0;
    qint64 m_windowNs = 1;
};

#endif
