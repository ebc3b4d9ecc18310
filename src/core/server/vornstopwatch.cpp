/*
 * Hands out the elapsed nanoseconds and restarts the clock, reading first because a restart
 * discards the old starting point.
 */
#include "vornstopwatch.h"

qint64 VornStopwatch::takeNs()
{
    const qint64 ns = m_timer.nsecsElapsed();
    m_timer.restart();
    return ns;
}
