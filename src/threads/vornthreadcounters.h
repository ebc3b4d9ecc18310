#ifndef VORNTHREADCOUNTERS_H
#define VORNTHREADCOUNTERS_H

#include <QMutex>
#include <QVariantMap>

#include "vorneventrate.h"

// The counts of a script thread: delivered calls with result 0, failed ones
// (thrown, unknown, dropped or removed, each counted once) and the rate of
// calls run in the current period, in calls per minute.
class VornThreadCounters
{
public:
    VornThreadCounters();

    void reset();
    void countDelivered(bool ok);
    void countFailed();
    // A call has run: the period's rate takes it in.
    void countRun();
    // True while the period is younger than ms.
    bool periodYoungerThan(qint64 ms);
    // A new period when the current one is older than ms.
    void restartPeriodAfter(qint64 ms);

    // "ok", "er" and "evalPerMinute" (to three decimals).
    QVariantMap toMap();

private:
    QMutex m_mutex;
    quint32 m_ok = 0;
    quint32 m_err = 0;
    // A period ends by its age, never by its count of calls.
    VornEventRate m_rate {VornEventRate::kUnbounded};
};

#endif
