#ifndef VORNSTOPWATCH_H
#define VORNSTOPWATCH_H

#include <QElapsedTimer>

// The clock behind the server's etimer properties: scripts read it in
// milliseconds, microseconds or nanoseconds; reading the nanoseconds, or
// writing any of the three, starts the next measurement.
class VornStopwatch
{
public:
    qint64 ms() const { return m_timer.elapsed(); }
    qint64 takeNs();
    void restart() { m_timer.restart(); }

private:
    QElapsedTimer m_timer;
};

#endif
