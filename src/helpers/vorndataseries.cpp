/*
 * Keeps a time-ordered list of samples and the figures derived from it. append() filters a sample,
 * stores it directly or through a limit window, and then calls revision(), which drops entries
 * older than the interval and brings the average up to date. The sum is adjusted with each stored
 * change rather than recounted, so code that alters an entry has to correct the sum as well. The
 * regression works on demand: storing only marks the fit as stale, and the next request for a
 * coefficient computes it.
 */
#include "vorndataseries.h"

#include <QDateTime>
#include <QtMath>

#include <cmath>

#include "vornlog.h"
#include "vorntrace.h"

namespace {

// Beyond 2^52 a double has no fraction left to round.
constexpr double kWholeNumbersFrom = 4503599627370496.0;
constexpr int kTraceLevel = 1;

bool fuzzyEqual(double a, double b)
{
    // The tolerance is relative, about one part in 10^12, so zero matches only an exact zero.
    return qFuzzyCompare(a, b);
}

} // namespace

VornDataSeries::VornDataSeries(QObject* logSender, std::function<qint64()> nowMs)
    : m_logSender(logSender)
    , m_nowMs(std::move(nowMs))
{
    // Needs the clock member already set. Samples more than half a second older than this moment
    // stay out of the fit.
    m_regressStart = now();
    m_window.time = m_regressStart;
}

double VornDataSeries::roundTo(double value, int digits)
{
    const double scale = std::pow(10.0, digits);
    const double scaled = value * scale;
    // Adding 0.5 to so large a number could itself shift it to a neighbouring whole number, so the
    // rounding is skipped. Infinity leaves here too.
    if (std::fabs(scaled) >= kWholeNumbersFrom)
        return scaled / scale;
    return (scaled >= 0 ? std::floor(scaled + 0.5) : std::ceil(scaled - 0.5)) / scale;
}

double VornDataSeries::now() const
{
    return double(m_nowMs()) / 1000;
}

QString VornDataSeries::nowText() const
{
    return QDateTime::fromMSecsSinceEpoch(m_nowMs()).toString(QStringLiteral("yyyy-MM-dd-hh:mm:ss.zzz"));
}

void VornDataSeries::setClock(std::function<qint64()> nowMs)
{
    m_nowMs = std::move(nowMs);
    m_regressStart = now();
}

// Ids are handed out consecutively and entries leave only at the front, so a subtraction finds the
// place: with first id 40, id 42 is index 2. The pointer refers into the list and must not be kept
// across a change of the queue.
const VornDataSeries::Entry* VornDataSeries::entry(int id) const
{
    const int index = id - firstId();
    if (m_entries.isEmpty() || index < 0 || index >= m_entries.size())
        return nullptr;
    return &m_entries.at(index);
}

// An empty queue reports the present here, whereas lastTime() reports 0 for it.
double VornDataSeries::firstTime() const
{
    return reportedTime(m_entries.isEmpty() ? now() : m_entries.first().time);
}

// While a limit window is open the newest raw sample may still be folded
// into it, so the window's aggregate is the last settled value.
double VornDataSeries::lastValue() const
{
    if (m_entries.isEmpty())
        return 0;
    return settings.limAlg != Limit::None && windowOpen() ? windowAggregate() : m_entries.last().value;
}

double VornDataSeries::lastTime() const
{
    // The 0 also lets append() accept the first sample at any non-negative time.
    if (m_entries.isEmpty())
        return 0;
    return reportedTime(settings.limAlg != Limit::None && windowOpen() ? windowTime() : m_entries.last().time);
}

bool VornDataSeries::passesRangeFilter(double value) const
{
    if (!settings.useRangeFiltr)
        return true;
    // Both bounds are exclusive: with limits 0 and 100, the values 0 and 100 themselves are
    // refused.
    const char* bound = value <= settings.minRangeFiltr ? "MinRangeFiltr"
                      : value >= settings.maxRangeFiltr ? "MaxRangeFiltr"
                                                        : nullptr;
    if (!bound)
        return true;
    vornTraceStream(__FILE__, __LINE__, "append", false) << bound << value;
    return false;
}

// The buffer is sorted newest first into a copy, each value before the
// first greater one, and the middle taken: the upper middle for an even
// count while the buffer fills.
double VornDataSeries::medianFiltered(double value)
{
    m_median.append(value);
    // A loop rather than a single removal, since the order may have been lowered since the last
    // sample.
    while (m_median.size() > settings.medianFiltrOrder)
        m_median.removeFirst();
    QList<double> sorted;
    for (auto it = m_median.crbegin(); it != m_median.crend(); ++it) {
        int at = 0;
        while (at < sorted.size() && !(sorted.at(at) > *it))
            ++at;
        sorted.insert(at, *it);
    }
    // The values 5, 1, 9 sort to 1, 5, 9 and index 1 gives 5; with only 5 and 1 buffered, index 1
    // gives 5 as well.
    return sorted.at(sorted.size() / 2);
}

VornDataSeries::AppendResult VornDataSeries::append(double value, double time)
{
    // The getter may report milliseconds while `time` is in seconds, so the two must be brought to
    // one unit. An equal time is accepted.
    const double last = settings.ms ? lastTime() / 1000 : lastTime();
    if (last > time)
        return AppendResult::EarlierThanLast;
    if (!passesRangeFilter(value))
        return AppendResult::Filtered;
    // Rounding comes before the median, so the median buffer holds rounded values and its result
    // needs no further rounding.
    if (settings.precision >= 0)
        value = roundTo(value, settings.precision);
    if (settings.medianFiltrOrder > 0)
        value = medianFiltered(value);
    // These can only widen here. Narrowing them after an entry leaves takes a rescan in
    // recalcExtremum().
    m_valMax = qMax(m_valMax, value);
    m_valMin = qMin(m_valMin, value);
    if (settings.limAlg == Limit::None)
        storeNew(value, time);
    else if (!storeInWindow(value, time))
        return AppendResult::Stored;
    m_regressValid = false;
    // Must be cleared before revision(), which sets it again if it has to rescan the entries.
    m_extremesValid = false;
    revision();
    return AppendResult::Stored;
}

void VornDataSeries::storeNew(double value, double time)
{
    // The increment comes first, so the first sample after construction or clear() gets id 0.
    m_entries.append(Entry{value, time, ++m_lastId});
    m_valSum += value;
}

// The window keeps its own copy of the algorithm, so a changed setting takes effect with the next
// window, not in the middle of this one.
void VornDataSeries::openWindow(double value, double time)
{
    m_window = Window{value, time, value, 1, settings.limAlg, time};
}

double VornDataSeries::windowAggregate() const
{
    if (m_window.limit == Limit::Avg && m_window.count > 0)
        return m_window.sum / m_window.count;
    return m_window.value;
}

double VornDataSeries::windowTime() const
{
    // An average is dated to the middle of its samples: a window from 100 to 110 reports 105. A
    // minimum or maximum keeps the time at which it occurred.
    if (m_window.limit == Limit::Avg)
        return (m_window.time - m_window.start) * 0.5 + m_window.start;
    return m_window.time;
}

// False when the step changed nothing the statistics need to see again.
bool VornDataSeries::storeInWindow(double value, double time)
{
    // Without an open window (the queue was not aggregating before) the
    // sample opens one, as the first samples do.
    if (m_entries.size() <= 1 || !windowOpen()) {
        storeNew(value, time);
        openWindow(value, time);
        return true;
    }
    // The window spans limSec from its first sample, and a sample exactly at that distance still
    // joins it. A later one closes the window: the last entry takes the aggregate, and the new
    // sample is stored behind it and opens the next window.
    if (time - m_window.start > settings.limSec) {
        Entry& newest = m_entries.last();
        const double aggregate = windowAggregate();
        // Adding the difference keeps the sum equal to the total of the stored values.
        m_valSum += aggregate - newest.value;
        newest.value = aggregate;
        newest.time = windowTime();
        // Must come after the last use of `newest`, because appending can reallocate the list and
        // invalidate the reference.
        storeNew(value, time);
        openWindow(value, time);
        return true;
    }
    switch (m_window.limit) {
    case Limit::Max:
    case Limit::Min:
        // The comparison is strict, so a repeated extreme keeps the time of its first occurrence.
        if (m_window.limit == Limit::Max ? value > m_window.value : value < m_window.value) {
            m_window.value = value;
            m_window.time = time;
        }
        break;
    default:
        m_window.sum += value;
        ++m_window.count;
        m_window.time = time;
        break;
    }
    // Within a window the last entry follows the raw sample and the one before it carries the
    // running aggregate. If an average window opened with 8 and 10 arrives, the last entry becomes
    // 10 and the one before it 9.
    Entry& newest = m_entries.last();
    m_valSum += value - newest.value;
    newest.value = value;
    newest.time = time;
    Entry& settled = m_entries[m_entries.size() - 2];
    const double aggregate = windowAggregate();
    // For example, a maximum of 9 is not moved by a 7. append() then ends without an expiry pass.
    if (fuzzyEqual(settled.value, aggregate))
        return false;
    m_valSum += aggregate - settled.value;
    settled.value = aggregate;
    settled.time = windowTime();
    return true;
}

// Needs a non-empty queue. The flag is only ever raised, so a caller can remove several entries
// and rescan once afterwards.
void VornDataSeries::dropOldest(bool* recalculationDue)
{
    const double oldest = m_entries.first().value;
    if (settings.autoCalcExtremum && (fuzzyEqual(oldest, m_valMin) || fuzzyEqual(oldest, m_valMax)))
        *recalculationDue = true;
    m_valSum -= oldest;
    m_entries.removeFirst();
}

// An empty queue divides 0 by 0 here: the average is NaN until a sample comes.
void VornDataSeries::finishRevision(bool recalculationDue)
{
    // The rescan renews the sum and the average along with the extremes, which also discards
    // rounding error gathered by the running sum.
    if (recalculationDue)
        recalcExtremum();
    else
        m_valAvg = m_valSum / m_entries.size();
    // Has to follow the average, from which the deviations are measured.
    if (settings.calcStatistic)
        calculateStatistic();
}

void VornDataSeries::revision()
{
    bool due = false;
    // Age is measured from the newest entry, not from the clock, so a queue that receives nothing
    // keeps its samples. With 3600 seconds, entries at 0 and 3600 both stay; one at 3601 removes
    // the first.
    while (!m_entries.isEmpty() && m_entries.last().time - m_entries.first().time > settings.intervalSec)
        dropOldest(&due);
    finishRevision(due);
}

void VornDataSeries::removeFirst()
{
    if (m_entries.isEmpty())
        return;
    bool due = false;
    dropOldest(&due);
    finishRevision(due);
}

void VornDataSeries::clear()
{
    m_entries.clear();
    m_lastId = -1;
    // With the remembered coefficients at zero, the regression getters answer 0 until a new fit
    // succeeds.
    m_a = m_k = m_lastA = m_lastK = 0;
    m_regressValid = false;
    m_extremesValid = false;
    m_valAvg = m_valSum = 0;
    m_valMin = std::numeric_limits<double>::infinity();
    m_valMax = -std::numeric_limits<double>::infinity();
    // The filter's bounds open up again, while its switch and the other settings stay as they
    // were.
    settings.minRangeFiltr = -std::numeric_limits<double>::infinity();
    settings.maxRangeFiltr = std::numeric_limits<double>::infinity();
}

void VornDataSeries::recalcExtremum()
{
    if (m_entries.isEmpty())
        return;
    m_valSum = 0;
    m_valMin = std::numeric_limits<double>::infinity();
    m_valMax = -std::numeric_limits<double>::infinity();
    for (const Entry& e : m_entries) {
        m_valSum += e.value;
        m_valMin = qMin(m_valMin, e.value);
        m_valMax = qMax(m_valMax, e.value);
    }
    m_extremesValid = true;
    m_valAvg = m_valSum / m_entries.size();
}

void VornDataSeries::calculateStatistic()
{
    if (m_entries.isEmpty() || std::isnan(m_valAvg))
        return;
    double squares = 0;
    for (const Entry& e : m_entries)
        squares += (e.value - m_valAvg) * (e.value - m_valAvg);
    // Divides by the full count, not by one less: 2 and 4 with average 3 give a deviation of 1.
    m_valSKO = std::sqrt(squares / m_entries.size());
}

int VornDataSeries::movingCount(double intervalSec) const
{
    const double from = (settings.ms ? lastTime() / 1000 : lastTime()) - intervalSec;
    int count = 0;
    for (auto it = m_entries.crbegin(); it != m_entries.crend(); ++it) {
        // Counting before the test includes the first entry older than the interval: with entries
        // one second apart, the newest at 10 and an interval of 3, the entries from 10 down to 6
        // give 5.
        ++count;
        if (it->time < from)
            break;
    }
    return count;
}

double VornDataSeries::movingValue(double intervalSec, QChar mode) const
{
    const double from = (settings.ms ? lastTime() / 1000 : lastTime()) - intervalSec;
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    double sum = 0;
    int count = 0;
    for (auto it = m_entries.crbegin(); it != m_entries.crend() && it->time >= from; ++it) {
        low = qMin(low, it->value);
        high = qMax(high, it->value);
        sum += it->value;
        ++count;
    }
    // Infinity stands for "nothing found"; the minimum and maximum also remain infinite when no
    // entry is in range, so one test below covers the three modes.
    double result = std::numeric_limits<double>::infinity();
    if (mode == QLatin1Char('i'))
        result = low;
    else if (mode == QLatin1Char('a'))
        result = high;
    else if (count > 0)
        result = sum / count;
    // Nothing in range: the newest value stands for the window.
    return std::isinf(result) ? lastValue() : roundTo(result, settings.precisionOut);
}

// The newest raw sample of an average window may still move; it is left out.
int VornDataSeries::lastRawIndex() const
{
    return m_entries.size() - 1 - (settings.limAlg == Limit::Avg ? 1 : 0);
}

QVariant VornDataSeries::diff(double sec) const
{
    const int k = lastRawIndex();
    if (k <= 0)
        return false;
    const double current = now();
    // Starts at the entry just before the newest, so there is a pair to compare even if that entry
    // is older than `sec`.
    int f = k - 1;
    if (sec < 0) {
        f = 0;
    } else {
        // Steps back while the next older entry is at most `sec` plus half a second old: for 10
        // seconds, an age of 10.4 is taken and 10.6 is not.
        while (f > 0 && m_entries.at(f - 1).time - current + 0.5 >= -sec)
            --f;
    }
    const Entry& newest = m_entries.at(k);
    const Entry& older = m_entries.at(f);
    if (settings.traceLog) {
        VLOG_FROM(m_logSender, __FILE__, "diff",
                  QStringLiteral("last.id %1, first.id %2, dt %3, dv %4")
                      .arg(newest.id)
                      .arg(older.id)
                      .arg(newest.time - older.time)
                      .arg(newest.value - older.value),
                  kTraceLevel);
    }
    // The times here stay in seconds whatever `ms` says.
    return QVariantMap{{QStringLiteral("ld"), newest.id},       {QStringLiteral("lt"), newest.time},
                       {QStringLiteral("lv"), newest.value},    {QStringLiteral("fi"), older.id},
                       {QStringLiteral("ft"), older.time},      {QStringLiteral("fv"), older.value},
                       {QStringLiteral("dt"), newest.time - older.time},
                       {QStringLiteral("dv"), newest.value - older.value}};
}

// Least squares of value = A + K * x with x the age before now plus half a
// second, over the entries of the regression interval.
void VornDataSeries::calcRegress()
{
    const double current = now();
    double n = 0, sx = 0, sxx = 0, sy = 0, sxy = 0;
    for (int i = lastRawIndex(); i >= 0; --i) {
        const Entry& e = m_entries.at(i);
        const double x = e.time - current + 0.5;
        // Entries are in time order, so the first one too old for the interval or for the
        // regression start ends the walk.
        if (x < -settings.intervalRegressSec || x < m_regressStart - current)
            break;
        n += 1;
        sx += x;
        sxx += x * x;
        sy += e.value;
        sxy += e.value * x;
    }
    if (settings.traceLog) {
        VLOG_FROM(m_logSender, __FILE__, "calcRegress",
                  QStringLiteral("minPoints %1, calcPoints %2, avg %3")
                      .arg(settings.minPointsForRegress)
                      .arg(n)
                      .arg(n > 0 ? sx / n : 0.0),
                  kTraceLevel);
    }
    // Zero when the points share one time, as a single point does; no line can then be fitted.
    const double det = n * sxx - sx * sx;
    m_regressValid = n >= settings.minPointsForRegress && det != 0;
    if (!m_regressValid)
        return;
    // The points (-2, 1) and (-1, 3) give a determinant of 1, A = 5 and K = 2: the value at x = 0
    // and the change per second.
    m_a = (sxx * sy - sx * sxy) / det;
    m_k = (n * sxy - sx * sy) / det;
}

double VornDataSeries::regressA()
{
    // Passed by reference because the fit may run inside the call; a copy would carry the
    // coefficient from before it.
    return fittedCoefficient(m_a, m_lastA);
}

double VornDataSeries::regressK()
{
    return fittedCoefficient(m_k, m_lastK);
}

// Without a fit the coefficient last handed out stands.
double VornDataSeries::fittedCoefficient(const double& fitted, double& last)
{
    if (!settings.doCalcRegress)
        return last;
    if (!m_regressValid)
        calcRegress();
    if (!m_regressValid)
        return last;
    last = fitted;
    // Five digits beyond the output precision keep small slopes visible: with the default 2, seven
    // decimals remain.
    return roundTo(fitted, settings.precisionOut + 5);
}
