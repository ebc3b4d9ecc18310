/*
 * Keeps a freeze as a start and a length on the monotonic clock, so a change of the wall time
 * neither stretches nor cuts it.
 */
#include "vornfreeze.h"

#include <QElapsedTimer>

namespace {

qint64 monotonicMs()
{
    QElapsedTimer clock;
    clock.start();
    return clock.msecsSinceReference();
}

} // namespace

void VornFreeze::set(qint64 ms)
{
    QMutexLocker lock(&m_mutex);
    m_startMs = monotonicMs();
    m_length = ms;
}

qint64 VornFreeze::left()
{
    QMutexLocker lock(&m_mutex);
    if (m_length == 0)
        return 0;
    // A freeze of 500 ms read 200 ms after its start leaves 300.
    const qint64 left = m_length - (monotonicMs() - m_startMs);
    if (left > 0)
        return left;
    m_length = 0;
    return 0;
}

qint64 VornFreeze::length() const
{
    QMutexLocker lock(&m_mutex);
    return m_length;
}

void VornFreeze::restartClock()
{
    QMutexLocker lock(&m_mutex);
    m_startMs = monotonicMs();
}
