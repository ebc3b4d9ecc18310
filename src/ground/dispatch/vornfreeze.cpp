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
    m_startMs.storeRelease(monotonicMs());
    m_length.storeRelease(ms);
}

qint64 VornFreeze::left()
{
    const qint64 length = m_length.loadAcquire();
    if (length == 0)
        return 0;
    const qint64 left = length - (monotonicMs() - m_startMs.loadAcquire());
    if (left > 0)
        return left;
    m_length.testAndSetOrdered(length, 0);
    return 0;
}

void VornFreeze::restartClock()
{
    m_startMs.storeRelease(monotonicMs());
}
