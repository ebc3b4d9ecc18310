/*
 * Keeps the two call counts and the call rate under one mutex, so a map read from another thread
 * shows values that belong together. Counting calls only add; the rate period is restarted by a
 * reset, by an age check, or by reading a map once the period is too old.
 */
#include "vornthreadcounters.h"

#include <QMutexLocker>

#include <cmath>

namespace {

// A period older than this one reads as no rate at all.
constexpr qint64 kRatePeriodMs = 240000;

} // namespace

VornThreadCounters::VornThreadCounters() = default;

void VornThreadCounters::reset()
{
    QMutexLocker lock(&m_mutex);
    m_ok = 0;
    m_err = 0;
    m_rate.restart();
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
    m_rate.mark();
}

bool VornThreadCounters::periodYoungerThan(qint64 ms)
{
    QMutexLocker lock(&m_mutex);
    return m_rate.windowAgeMs() < ms;
}

void VornThreadCounters::restartPeriodAfter(qint64 ms)
{
    QMutexLocker lock(&m_mutex);
    if (m_rate.windowAgeMs() > ms)
        m_rate.restart();
}

QVariantMap VornThreadCounters::toMap()
{
    QMutexLocker lock(&m_mutex);
    float rate = 0;
    // Reading has a side effect: a period past the limit reports 0 and begins anew here. A rate of
    // 12.34567 is otherwise reported as 12.346.
    if (m_rate.windowAgeMs() > kRatePeriodMs)
        m_rate.restart();
    else
        rate = float(m_rate.per(VornEventRate::kNsPerMinute));
    return {{QStringLiteral("ok"), m_ok},
            {QStringLiteral("er"), m_err},
            {QStringLiteral("evalPerMinute"), std::round(double(rate) * 1000.0) / 1000.0}};
}

