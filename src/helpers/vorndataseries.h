#ifndef VORNDATASERIES_H
#define VORNDATASERIES_H

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <limits>

class QObject;

// The samples of a data queue, oldest first, with their filters, limit
// windows, running statistics and regression. Times are seconds since the
// epoch; `ms` only changes what the getters report.
class VornDataSeries
{
public:
    struct Entry
    {
        double value = 0;
        double time = 0;
        int id = 0;
    };

    enum class Limit { None = 0, Min = 1, Max = 2, Avg = 3 };

    enum class AppendResult { Stored, Filtered, EarlierThanLast };

    // The settings scripts set through the queue's properties, already
    // clamped to their ranges.
    struct Settings
    {
        int precision = -1;
        int precisionOut = 2;
        bool autoCalcExtremum = false;
        bool calcStatistic = false;
        bool expo = false;
        bool ms = false;
        bool doCalcRegress = false;
        bool traceLog = false;
        double intervalSec = 3600;
        double intervalRegressSec = 60;
        int minPointsForRegress = 20;
        int medianFiltrOrder = 0;
        bool useRangeFiltr = false;
        double minRangeFiltr = -std::numeric_limits<double>::infinity();
        double maxRangeFiltr = std::numeric_limits<double>::infinity();
        Limit limAlg = Limit::None;
        double limSec = 0;
    };

    // `logSender` names the trace lines; `nowMs` is the clock, in
    // milliseconds since the epoch.
    VornDataSeries(QObject* logSender, std::function<qint64()> nowMs);

    static double roundTo(double value, int digits);

    Settings settings;

    double now() const;
    // Now as "yyyy-MM-dd-hh:mm:ss.zzz".
    QString nowText() const;
    // A new clock also starts the regression afresh under it.
    void setClock(std::function<qint64()> nowMs);
    AppendResult append(double value, double time);
    void revision();
    void removeFirst();
    void clear();
    void recalcExtremum();
    void calculateStatistic();
    void resetCalcRegress(double waitStartTime) { m_regressStart = now() + waitStartTime; }
    void resetMedianFiltr() { m_median.clear(); }
    void invalidateRegression() { m_regressValid = false; }

    const QList<Entry>& entries() const { return m_entries; }
    int size() const { return m_entries.size(); }
    int lastAppendedId() const { return m_lastId; }
    const Entry* entry(int id) const;

    // What the queue's getters report: times in milliseconds with `ms`.
    int firstId() const { return m_entries.isEmpty() ? -1 : m_entries.first().id; }
    int lastId() const { return m_entries.isEmpty() ? -1 : m_entries.last().id; }
    double firstValue() const { return m_entries.isEmpty() ? 0 : m_entries.first().value; }
    double firstTime() const;
    double lastValue() const;
    double lastTime() const;
    double reportedTime(double seconds) const { return settings.ms ? seconds * 1000 : seconds; }

    double valMin() const { return m_valMin; }
    double valMax() const { return m_valMax; }
    double valAvg() const { return m_valAvg; }
    double valSum() const { return m_valSum; }
    double valSKO() const { return m_valSKO; }
    bool extremesValid() const { return m_extremesValid; }

    int movingCount(double intervalSec) const;
    // Mode 'i' minimum, 'a' maximum, 'v' average.
    double movingValue(double intervalSec, QChar mode) const;
    // False when there are not two entries to compare.
    QVariant diff(double sec) const;
    double regressA();
    double regressK();

private:
    bool passesRangeFilter(double value) const;
    double medianFiltered(double value);
    bool storeInWindow(double value, double time);
    void storeNew(double value, double time);
    void openWindow(double value, double time);
    double windowAggregate() const;
    double windowTime() const;
    bool windowOpen() const { return m_window.limit != Limit::None; }
    void dropOldest(bool* recalculationDue);
    void finishRevision(bool recalculationDue);
    int lastRawIndex() const;
    void calcRegress();
    double fittedCoefficient(const double& fitted, double& last);

    struct Window
    {
        double value = 0;
        double time = 0;
        double sum = 0;
        int count = 0;
        Limit limit = Limit::None;
        double start = 0;
    };

    QObject* m_logSender;
    std::function<qint64()> m_nowMs;
    QList<Entry> m_entries;
    QList<double> m_median;
    Window m_window;
    int m_lastId = -1;
    double m_valMin = std::numeric_limits<double>::infinity();
    double m_valMax = -std::numeric_limits<double>::infinity();
    double m_valAvg = 0;
    double m_valSum = 0;
    double m_valSKO = 0;
    bool m_extremesValid = false;
    bool m_regressValid = false;
    double m_regressStart = 0;
    double m_a = 0;
    double m_k = 0;
    double m_lastA = 0;
    double m_lastK = 0;
};

#endif
