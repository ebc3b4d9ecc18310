#ifndef VORNTHREADCOUNTERS_H
#define VORNTHREADCOUNTERS_H

#include <QElapsedTimer>
#include <QMutex>
#include <QVariantMap>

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
    void restartPeriod();

    QMutex m_mutex;
    quint32 m_ok = 0;
    quint32 m_err = 0;
    QElapsedTimer m_rateTimer;
    quint32 m_rateCount = 0;
    qint64 m_rateNanos = 1;
};

#endif
