/*
 * start() writes the deadline; when the filed time comes, filedTimeCame() drops a stopped timer,
 * files a postponed one again or runs the callback.
 */
#include "vornlazytimer.h"

#include "vornlazytimerqueue.h"
#include "vornmonotonicclock.h"

VornLazyTimer::VornLazyTimer(std::function<void()> expired)
    : m_queue(VornLazyTimerQueue::forThisThread()), m_expired(std::move(expired))
{
}

VornLazyTimer::~VornLazyTimer()
{
    if (m_index >= 0)
        m_queue.remove(this);
}

void VornLazyTimer::start(int ms)
{
    m_dueNs = VornMonotonicClock::nowNs() + qint64(qMax(ms, 0)) * 1000000;
    m_active = true;
    if (m_index < 0 || m_filedNs > m_dueNs)
        m_queue.file(this, m_dueNs);
}

void VornLazyTimer::filedTimeCame(qint64 nowNs)
{
    if (!m_active)
        return;
    if (m_dueNs > nowNs) {
        m_queue.file(this, m_dueNs);
        return;
    }
    // Cleared before the callback, which may start the timer again.
    m_active = false;
    m_expired();
}
