#include "vornthreadcounters.h"

#include <QMutexLocker>

#include <cmath>

namespace {

// A period older than this one reads as no rate at all.
constexpr qint64 kRatePeriodMs = 240000;
constexpr double kNanosPerMinute = 60000000000.0;

} // namespace

VornThreadCounters::VornThreadCounters()
{
    m_rateTimer.start();
}

void VornThreadCounters::reset()
{
    QMutexLocker lock(&m_mutex);
    m_ok = 0;
    m_err = 0;
    restartPeriod();
}

void VornThreadCounters::countDelivered(bool ok)
{
    QMutexLocker lock(&m_mutex);
    ++(ok ? m_ok : m_err);
}

void VornThreadCounters::countFailed()
{
    QMutexLocker lock(&m_mutex);
    ++m_err;
}

void VornThreadCounters::countRun()
{
    QMutexLocker lock(&m_mutex);
    ++m_rateCount;
    m_rateNanos = qMax<qint64>(1, m_rateTimer.nsecsElapsed());
}

bool VornThreadCounters::periodYoungerThan(qint64 ms)
{
    QMutexLocker lock(&m_mutex);
    return m_rateTimer.elapsed() < ms;
}

void VornThreadCounters::restartPeriodAfter(qint64 ms)
{
    QMutexLocker lock(&m_mutex);
    if (m_rateTimer.elapsed() > ms)
        restartPeriod();
}

QVariantMap VornThreadCounters::toMap()
{
    QMutexLocker lock(&m_mutex);
    float rate = 0;
    if (m_rateTimer.elapsed() > kRatePeriodMs)
        restartPeriod();
    else if (m_rateCount > 2)
        rate = float(double(m_rateCount) * kNanosPerMinute / double(m_rateNanos));
    return {{QStringLiteral("ok"), m_ok},
            {QStringLiteral("er"), m_err},
            {QStringLiteral("evalPerMinute"), std::round(double(rate) * 1000.0) / 1000.0}};
}

void VornThreadCounters::restartPeriod()
{
    m_rateTimer.restart();
    m_rateCount = 0;
    m_rateNanos = 1;
}
