/*
 * Totals one port's bytes and outcomes and derives its frame rate, all under one mutex. Sent and
 * received frames take the same path through addFrame, which adds to the byte total it is pointed
 * at and marks the rate window.
 */
#include "vornportcounters.h"

#include <cmath>

#include "vornserialclocks.h"

VornPortCounters::VornPortCounters() = default;

void VornPortCounters::addFrame(quint64* bytes, quint64 n, bool countsOk)
{
    QMutexLocker lock(&m_mutex);
    *bytes += n;
    if (countsOk)
        ++m_counts.ok;
    m_frames.mark();
}

void VornPortCounters::addWritten(quint64 n, bool countsOk)
{
    // Only the address is taken here; the total itself changes in addFrame, under the lock.
    addFrame(&m_counts.written, n, countsOk);
}

void VornPortCounters::addRead(quint64 n, bool countsOk)
{
    addFrame(&m_counts.read, n, countsOk);
}

void VornPortCounters::addOutcome(bool ok)
{
    QMutexLocker lock(&m_mutex);
    if (ok)
        ++m_counts.ok;
    else
        ++m_counts.er;
}

void VornPortCounters::clear()
{
    QMutexLocker lock(&m_mutex);
    m_counts.clear();
    m_frames.restart();
}

// The caller must already hold m_mutex, which is not recursive: locking it again here would
// deadlock.
double VornPortCounters::rateLocked()
{
    m_frames.expireAfter(VornSerialClocks::rateResetMs());
    return m_frames.per(VornEventRate::kNsPerSecond);
}

double VornPortCounters::framesPerSec()
{
    QMutexLocker lock(&m_mutex);
    return rateLocked();
}

void VornPortCounters::dropStaleWindow()
{
    QMutexLocker lock(&m_mutex);
    m_frames.expireAfter(VornSerialClocks::rateResetMs());
}

QVariantMap VornPortCounters::map(bool rounded)
{
    QMutexLocker lock(&m_mutex);
    // Taken under the same lock as the counts, so the map is one consistent snapshot. Rounding
    // 12.34567 gives 12346 / 1000 = 12.346.
    const float rate = float(rateLocked());
    QVariantMap counters = m_counts.map();
    counters.insert(QStringLiteral("framesPerSec"),
                    rounded ? QVariant(std::round(double(rate) * 1000.0) / 1000.0) : QVariant(rate));
    return counters;
}
