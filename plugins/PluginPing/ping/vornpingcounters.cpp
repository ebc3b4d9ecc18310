#include "vornpingcounters.h"

#include <cmath>

namespace {

double roundedTo3(double value)
{
    return std::round(value * 1000.0) / 1000.0;
}

} // namespace

VornPingCounters::VornPingCounters()
{
    resetMeter();
    mark();
}

// The reply time is smoothed over the rate's window and starts with it.
void VornPingCounters::resetMeter()
{
    m_rate.restart();
    m_replyMs = 0.0;
}

void VornPingCounters::mark()
{
    if (m_rate.mark())
        m_replyMs = 0.0;
}

void VornPingCounters::clear()
{
    QMutexLocker lock(&m_mutex);
    m_counts.clear();
    resetMeter();
}

void VornPingCounters::countReply(quint16 dataSize, qint64 nanoseconds)
{
    QMutexLocker lock(&m_mutex);
    ++m_counts.ok;
    m_counts.written += dataSize;
    mark();
    m_counts.read += dataSize;
    mark();
    smoothReply(nanoseconds);
}

// The running mean over the replies since the last clear, unless it moves
// by less than a fifth of itself: then the sample itself, so a steady
// reply time shows as it is and a change shows at once.
void VornPingCounters::smoothReply(qint64 nanoseconds)
{
    const double sample = double(float(nanoseconds) / 1000000.0f);
    const double count = double(m_counts.ok);
    const double mean = ((count - 1.0) * m_replyMs + sample) / count;
    const double ratio = mean / std::fabs(m_replyMs - mean);
    m_replyMs = ratio > 5.0 ? sample : mean;
}

void VornPingCounters::countFailure(quint16 dataSize, qint64 code)
{
    QMutexLocker lock(&m_mutex);
    ++m_counts.er;
    if (code < -2) {
        m_counts.written += dataSize;
        mark();
    }
    m_replyMs = 0.0;
}

void VornPingCounters::countDropped()
{
    QMutexLocker lock(&m_mutex);
    ++m_counts.er;
}

void VornPingCounters::expireIdleWindowLocked()
{
    if (m_rate.expireAfter(kWindowIdleMs))
        m_replyMs = 0.0;
}

void VornPingCounters::expireIdleWindow()
{
    QMutexLocker lock(&m_mutex);
    expireIdleWindowLocked();
}

QVariantMap VornPingCounters::map()
{
    QMutexLocker lock(&m_mutex);
    expireIdleWindowLocked();
    const double rate = m_rate.per(VornEventRate::kNsPerSecond);
    QVariantMap counters = m_counts.map();
    counters.insert(QStringLiteral("pingPerSec"), roundedTo3(rate));
    counters.insert(QStringLiteral("pingReplyMs"), roundedTo3(m_replyMs));
    return counters;
}
