#ifndef VORNMONOTONICCLOCK_H
#define VORNMONOTONICCLOCK_H

#include <QDeadlineTimer>

// CLOCK_MONOTONIC in nanoseconds: the clock the answer delay's timerfd is
// set on, which also dates requests and the file cache's looks at files.
namespace VornMonotonicClock {

inline qint64 nowNs()
{
    return QDeadlineTimer::current(Qt::PreciseTimer).deadlineNSecs();
}

}  // namespace VornMonotonicClock

#endif
