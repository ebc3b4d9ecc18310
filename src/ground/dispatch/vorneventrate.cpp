/*
 * Counts events against a clock started with the window; per divides by the window's length at the
 * last mark, so the rate holds still between events.
 */
#include "vorneventrate.h"

void VornEventRate::restart()
{
    m_window.start();
    m_sinceLast.start();
    m_events = 0;
    m_windowNs = 1;
}

bool VornEventRate::mark()
{
    m_windowNs = qMax<qint64>(1, m_window.nsecsElapsed());
    m_sinceLast.start();
    // With a limit of 2048, the 2049th event starts the new window and is not counted in it.
    if (++m_events <= m_windowEvents)
        return false;
    restart();
    return true;
}

bool VornEventRate::expireAfter(qint64 idleMs)
{
    if (m_sinceLast.elapsed() <= idleMs)
        return false;
    restart();
    return true;
}

double VornEventRate::per(double unitNs) const
{
    return m_events > 2 ? double(m_events) * unitNs / double(m_windowNs) : 0.0;
}
