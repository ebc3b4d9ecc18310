/*
 * Feeds VornDataSeries short runs of samples and checks the entries it keeps, the statistics over
 * them and the figures it derives. init makes a new series for each test, with a clock read from
 * m_nowMs, 10 s past kBase. A test changes settings, sends samples through feed() or append(), and
 * reads the queue back with values() and times() or through the getters. Samples have to come in
 * time order, and filters, rounding and limit windows act while a sample is appended, so their
 * settings come first.
 */
#include <QtTest>

#include <cmath>

#include "vorndataseries.h"

// The samples, windows and statistics of a data queue against figures
// worked out by hand. Times are seconds from a fixed point; the clock stands
// where each test puts it.
class tst_VornDataSeries : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void runningStatistics();
    void standardDeviation();
    void keepsItsInterval();
    void earlierTimeIsRefused();
    void rounding_data();
    void rounding();
    void medianFilter_data();
    void medianFilter();
    void rangeFilter();
    void maxWindow();
    void minWindow();
    void averageWindow();
    void expiredWindowSettles();
    void extremesFollowTheQueue_data();
    void extremesFollowTheQueue();
    void movingWindow();
    void diff();
    void regression();
    void regressionNeedsItsPoints();
    void clearKeepsTheFilters();
    void removeFirst();
    void millisecondsOnlyInTheGetters();

private:
    // Samples at base + t with the given values.
    void feed(const QList<QPair<double, double>>& samples);
    // Tests write times as small offsets; this turns them into the absolute seconds that append
    // expects, and times() turns them back.
    double at(double t) const { return kBase + t; }
    QList<double> values() const;
    QList<double> times() const;

    static constexpr double kBase = 1700000000;
    qint64 m_nowMs = 0;
    std::unique_ptr<VornDataSeries> m_series;
};

void tst_VornDataSeries::init()
{
    m_nowMs = qint64(kBase * 1000) + 10000;
    // The function reads m_nowMs when the series calls it, not now, so a test could move the clock
    // after this point.
    m_series.reset(new VornDataSeries(nullptr, [this] { return m_nowMs; }));
    m_series->clear();
}

void tst_VornDataSeries::feed(const QList<QPair<double, double>>& samples)
{
    // Demands that the sample is stored, so tests of refused or filtered samples call append
    // themselves. A failed QCOMPARE leaves feed alone; the test is marked as failed but runs on.
    for (const auto& sample : samples)
        QCOMPARE(m_series->append(sample.second, at(sample.first)), VornDataSeries::AppendResult::Stored);
}

QList<double> tst_VornDataSeries::values() const
{
    QList<double> list;
    for (const VornDataSeries::Entry& e : m_series->entries())
        list << e.value;
    return list;
}

QList<double> tst_VornDataSeries::times() const
{
    QList<double> list;
    for (const VornDataSeries::Entry& e : m_series->entries())
        list << e.time - kBase;
    return list;
}

void tst_VornDataSeries::runningStatistics()
{
    feed({{0, 1}, {1, 2}, {2, 3}});
    QCOMPARE(m_series->valSum(), 6.0);
    QCOMPARE(m_series->valAvg(), 2.0);
    // The extremes are already right here, kept up to date sample by sample, though they do not
    // count as valid until recalcExtremum has gone through the queue. The next append withdraws
    // that mark again.
    QCOMPARE(m_series->valMin(), 1.0);
    QCOMPARE(m_series->valMax(), 3.0);
    QCOMPARE(m_series->firstId(), 0);
    QCOMPARE(m_series->lastId(), 2);
    QVERIFY(!m_series->extremesValid());
    m_series->recalcExtremum();
    QVERIFY(m_series->extremesValid());
    feed({{3, 0}});
    QVERIFY(!m_series->extremesValid());
}

void tst_VornDataSeries::standardDeviation()
{
    m_series->settings.calcStatistic = true;
    feed({{0, 2}, {1, 4}});
    // The sum of squares is divided by n, not by n - 1: for 2 and 4 it is (1 + 1) / 2 = 1, and
    // with 6 added (4 + 0 + 4) / 3.
    QCOMPARE(m_series->valSKO(), 1.0);
    feed({{2, 6}});
    QCOMPARE(m_series->valSKO(), std::sqrt(8.0 / 3));
}

void tst_VornDataSeries::keepsItsInterval()
{
    m_series->settings.intervalSec = 10;
    for (int t = 0; t < 12; ++t)
        feed({{double(t), double(t)}});
    // The newest sample is at 11 s. The one at 1 s is exactly 10 s old and stays, the one at 0 s
    // leaves, and the sum follows: 1 + ... + 11 = 66.
    QCOMPARE(times().first(), 1.0);
    QCOMPARE(m_series->size(), 11);
    QCOMPARE(m_series->firstId(), 1);
    QCOMPARE(m_series->valSum(), 66.0);
    QCOMPARE(m_series->valAvg(), 6.0);
}

void tst_VornDataSeries::earlierTimeIsRefused()
{
    // Two samples at the same time are both accepted; a time must not be earlier than the last,
    // but it may be equal.
    feed({{5, 1}, {5, 2}});
    QCOMPARE(m_series->append(3, at(4.999)), VornDataSeries::AppendResult::EarlierThanLast);
    QCOMPARE(values(), (QList<double>{1, 2}));
    // A refused sample must not touch the running sum, or the average would drift away from the
    // entries.
    QCOMPARE(m_series->valSum(), 3.0);
}

void tst_VornDataSeries::rounding_data()
{
    QTest::addColumn<int>("precision");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("stored");
    QTest::newRow("half up") << 1 << 2.25 << 2.3;
    // Negative values mirror the positive ones: -2.25 goes to -2.3, not up to -2.2.
    QTest::newRow("half away from zero") << 1 << -2.25 << -2.3;
    QTest::newRow("whole") << 0 << 2.5 << 3.0;
    // A negative precision switches rounding off, while 0 rounds to whole numbers.
    QTest::newRow("no rounding") << -1 << 2.25 << 2.25;
    // Scaled by 100 for two decimals this is far beyond a 64-bit integer, so the value has to be
    // stored unchanged.
    QTest::newRow("too large to round") << 2 << 1e300 << 1e300;
}

void tst_VornDataSeries::rounding()
{
    QFETCH(int, precision);
    QFETCH(double, value);
    QFETCH(double, stored);
    m_series->settings.precision = precision;
    feed({{0, value}});
    QCOMPARE(values().first(), stored);
}

void tst_VornDataSeries::medianFilter_data()
{
    QTest::addColumn<int>("order");
    QTest::addColumn<QList<double>>("inputs");
    QTest::addColumn<QList<double>>("stored");
    QTest::newRow("order 3") << 3 << QList<double>{1, 9, 2} << QList<double>{1, 9, 2};
    // The spike never gets into the queue: the medians of (1, 2, 50), (2, 50, 3) and (50, 3, 4)
    // are 2, 3 and 4.
    QTest::newRow("order 3, a spike") << 3 << QList<double>{1, 2, 50, 3, 4} << QList<double>{1, 2, 2, 3, 4};
    // Until five inputs are there, the median is taken of those present, the upper of the two
    // middle ones for an even count: 5 and 1 give 5, and 5, 1, 4, 2 give 4. The sixth input pushes
    // out the first, which leaves 3 as the median.
    QTest::newRow("order 5") << 5 << QList<double>{5, 1, 4, 2, 3, 9} << QList<double>{5, 5, 4, 4, 3, 3};
}

void tst_VornDataSeries::medianFilter()
{
    QFETCH(int, order);
    QFETCH(QList<double>, inputs);
    QFETCH(QList<double>, stored);
    m_series->settings.medianFiltrOrder = order;
    for (int i = 0; i < inputs.size(); ++i)
        feed({{double(i), inputs.at(i)}});
    QCOMPARE(values(), stored);
    // The filter forgets its earlier inputs, so 100 is alone and passes unchanged. With the old
    // inputs still held, the median would be one of the small values.
    m_series->resetMedianFiltr();
    feed({{10, 100}});
    QCOMPARE(values().last(), 100.0);
}

void tst_VornDataSeries::rangeFilter()
{
    m_series->settings.useRangeFiltr = true;
    m_series->settings.minRangeFiltr = 0;
    m_series->settings.maxRangeFiltr = 10;
    // The message has to be announced before the call that logs it, and the test fails if it does
    // not come.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("MinRangeFiltr")));
    // The limits themselves lie outside the range: 0 is refused with a minimum of 0, and 10 below
    // with a maximum of 10.
    QCOMPARE(m_series->append(0, at(0)), VornDataSeries::AppendResult::Filtered);
    QCOMPARE(m_series->append(0.001, at(1)), VornDataSeries::AppendResult::Stored);
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("MaxRangeFiltr")));
    QCOMPARE(m_series->append(10, at(2)), VornDataSeries::AppendResult::Filtered);
    QCOMPARE(values(), QList<double>{0.001});
    // The refused 10 leaves no trace in the statistics either.
    QCOMPARE(m_series->valMax(), 0.001);
}

void tst_VornDataSeries::maxWindow()
{
    m_series->settings.limAlg = VornDataSeries::Limit::Max;
    m_series->settings.limSec = 10;
    feed({{0, 1}, {1, 2}, {2, 5}, {3, 3}});
    // An open window takes two entries: its figure so far, here the largest sample with its own
    // time, and the newest sample. The smaller 1 and 2 before it are gone.
    QCOMPARE(values(), (QList<double>{5, 3}));
    QCOMPARE(times(), (QList<double>{2, 3}));
    // While a window is open, the last value and time are those of its figure, not of the newest
    // sample, 3.
    QCOMPARE(m_series->lastValue(), 5.0);
    QCOMPARE(m_series->lastTime(), at(2));
    QCOMPARE(m_series->valSum(), 8.0);
}

void tst_VornDataSeries::minWindow()
{
    m_series->settings.limAlg = VornDataSeries::Limit::Min;
    m_series->settings.limSec = 10;
    feed({{0, 9}, {1, 8}, {2, 2}, {3, 7}, {4, 6}});
    // The 7 at 3 s was the newest sample for a while and was replaced by the 6, since it was no
    // minimum.
    QCOMPARE(values(), (QList<double>{2, 6}));
    QCOMPARE(times(), (QList<double>{2, 4}));
    QCOMPARE(m_series->lastValue(), 2.0);
}

void tst_VornDataSeries::averageWindow()
{
    m_series->settings.limAlg = VornDataSeries::Limit::Avg;
    m_series->settings.limSec = 10;
    feed({{0, 2}, {1, 4}, {2, 6}});
    // The sample that opened this window is not part of the average: (4 + 6) / 2 = 5, at the mean
    // time (1 + 2) / 2 = 1.5. The next one gives (4 + 6 + 8) / 3 = 6 at 2 s.
    QCOMPARE(values(), (QList<double>{5, 6}));
    QCOMPARE(times(), (QList<double>{1.5, 2}));
    // The sum covers the two entries as they stand, 5 + 6, and has to be corrected whenever the
    // figure of the window changes.
    QCOMPARE(m_series->valSum(), 11.0);
    feed({{3, 8}});
    QCOMPARE(values(), (QList<double>{6, 8}));
    QCOMPARE(m_series->lastValue(), 6.0);
    QCOMPARE(m_series->lastTime(), at(2));
}

void tst_VornDataSeries::expiredWindowSettles()
{
    m_series->settings.limAlg = VornDataSeries::Limit::Avg;
    m_series->settings.limSec = 10;
    feed({{0, 2}, {1, 4}, {2, 6}, {3, 8}, {12, 20}});
    // The sample at 12 s finds the window of 10 s over. The average 6 at 2 s settles, the entry of
    // the newest sample takes the same figure and time, and 20 is added behind them.
    QCOMPARE(values(), (QList<double>{6, 6, 20}));
    QCOMPARE(times(), (QList<double>{2, 2, 12}));
    QCOMPARE(m_series->valSum(), 32.0);
    QCOMPARE(m_series->lastId(), 2);
    feed({{13, 30}});
    // The repeated 6 was a placeholder for the new window: it becomes (20 + 30) / 2 = 25 at 12.5
    // s, while the settled 6 no longer changes.
    QCOMPARE(values(), (QList<double>{6, 25, 30}));
    QCOMPARE(times(), (QList<double>{2, 12.5, 13}));
}

void tst_VornDataSeries::extremesFollowTheQueue_data()
{
    QTest::addColumn<bool>("autoCalc");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::newRow("recalculated when an extreme leaves") << true << 3.0 << 3.0;
    QTest::newRow("kept otherwise") << false << 1.0 << 5.0;
}

void tst_VornDataSeries::extremesFollowTheQueue()
{
    QFETCH(bool, autoCalc);
    QFETCH(double, low);
    QFETCH(double, high);
    m_series->settings.autoCalcExtremum = autoCalc;
    m_series->settings.intervalSec = 1;
    // The last sample comes 1.9 s after the one before it, so with an interval of 1 s the three
    // older entries leave at once, both extremes among them.
    feed({{0, 5}, {0.5, 1}, {0.7, 2}, {2.6, 3}});
    QCOMPARE(values(), QList<double>{3});
    QCOMPARE(m_series->valMin(), low);
    QCOMPARE(m_series->valMax(), high);
    // Without the recalculation the extremes still include values that have left, 1 and 5, and
    // extremesValid() tells the caller so.
    QCOMPARE(m_series->extremesValid(), autoCalc);
}

void tst_VornDataSeries::movingWindow()
{
    for (int t = 0; t <= 10; ++t)
        feed({{double(t), double(t)}});
    // The count is one higher than the six samples from 5 to 10 that movingValue uses below. For a
    // span longer than the queue it stops at the queue's size.
    QCOMPARE(m_series->movingCount(5), 7);
    QCOMPARE(m_series->movingCount(100), 11);
    QCOMPARE(m_series->movingValue(5, QLatin1Char('i')), 5.0);
    QCOMPARE(m_series->movingValue(5, QLatin1Char('a')), 10.0);
    // The letter picks the figure: i the smallest, a the largest, v the average, here (5 + ... +
    // 10) / 6 = 7.5.
    QCOMPARE(m_series->movingValue(5, QLatin1Char('v')), 7.5);
    // A negative span means no window at all and gives the last value.
    QCOMPARE(m_series->movingValue(-1, QLatin1Char('i')), m_series->lastValue());
    m_series->clear();
    QCOMPARE(m_series->movingCount(5), 0);
    QCOMPARE(m_series->movingValue(5, QLatin1Char('v')), 0.0);
}

void tst_VornDataSeries::diff()
{
    // A difference needs two entries; with none, or with one as at the end of this test, the
    // answer is false instead of a map.
    QCOMPARE(m_series->diff(3), QVariant(false));
    for (int t = 0; t <= 10; ++t)
        feed({{double(t), 2.0 * t}});
    // now = base + 10: the oldest entry of the last 3 s with half a second
    // of slack stands at t = 7.
    const QVariantMap last3 = m_series->diff(3).toMap();
    QCOMPARE(last3.value(QStringLiteral("fi")).toInt(), 7);
    QCOMPARE(last3.value(QStringLiteral("ld")).toInt(), 10);
    QCOMPARE(last3.value(QStringLiteral("dt")).toDouble(), 3.0);
    // The values are twice the time, so from 7 s to 10 s they rise by 20 - 14 = 6.
    QCOMPARE(last3.value(QStringLiteral("dv")).toDouble(), 6.0);
    QCOMPARE(last3.value(QStringLiteral("lt")).toDouble(), at(10));
    // A negative span takes in the whole queue.
    const QVariantMap all = m_series->diff(-1).toMap();
    QCOMPARE(all.value(QStringLiteral("fi")).toInt(), 0);
    QCOMPARE(all.value(QStringLiteral("dv")).toDouble(), 20.0);
    m_series->clear();
    feed({{0, 1}});
    QCOMPARE(m_series->diff(-1), QVariant(false));
}

// value = 22 + 2x with x = t - now + 0.5, for t = 1..10 and now = 10.
void tst_VornDataSeries::regression()
{
    m_series->settings.minPointsForRegress = 5;
    for (int t = 1; t <= 10; ++t)
        feed({{double(t), 3.0 + 2 * t}});
    m_series->resetCalcRegress(-100);
    // While doCalcRegress is off the figure is 0. The first read after switching it on computes
    // it, without a new sample or an invalidation.
    QCOMPARE(m_series->regressA(), 0.0);
    m_series->settings.doCalcRegress = true;
    QCOMPARE(m_series->regressA(), 22.0);
    QCOMPARE(m_series->regressK(), 2.0);
    m_series->settings.intervalRegressSec = 3;
    // A changed setting does not reach figures already computed until they are invalidated. The
    // samples lie on one line, so the slope is 2 over a shorter span too.
    m_series->invalidateRegression();
    QCOMPARE(m_series->regressK(), 2.0);
}

void tst_VornDataSeries::regressionNeedsItsPoints()
{
    m_series->settings.doCalcRegress = true;
    m_series->resetCalcRegress(-100);
    for (int t = 1; t <= 10; ++t)
        feed({{double(t), double(t)}});
    // Ten samples are too few for the minimum a new series carries, so the slope stays 0. With the
    // minimum lowered to ten the same samples give 1.
    QCOMPARE(m_series->regressK(), 0.0);
    m_series->settings.minPointsForRegress = 10;
    m_series->invalidateRegression();
    QCOMPARE(m_series->regressK(), 1.0);
    // Entries before the regression start are left out.
    m_series->resetCalcRegress(-5);
    m_series->invalidateRegression();
    QCOMPARE(m_series->regressK(), 1.0);
    // From the start 5 s back there are seven samples with this one, 5 to 10 and the second 10,
    // fewer than the ten required, so the figure drops to 0.
    feed({{10, 10}});
    QCOMPARE(m_series->regressA(), 0.0);
}

void tst_VornDataSeries::clearKeepsTheFilters()
{
    m_series->settings.medianFiltrOrder = 3;
    m_series->settings.calcStatistic = true;
    m_series->settings.useRangeFiltr = true;
    m_series->settings.maxRangeFiltr = 100;
    feed({{0, 10}, {1, 20}});
    m_series->clear();
    QCOMPARE(m_series->size(), 0);
    QCOMPARE(m_series->lastId(), -1);
    QCOMPARE(m_series->valSum(), 0.0);
    // Of the settings made above, the upper limit of the range does go back to infinity, so it
    // must be set again after a clear.
    QVERIFY(std::isinf(m_series->settings.maxRangeFiltr));
    // The deviation of 10 and 20 still stands, although the queue is empty and the sum is 0.
    QCOMPARE(m_series->valSKO(), 5.0);
    feed({{2, 30}});
    // The median filter still remembers 10 and 20, so 30 is stored as the median of the three, 20.
    // The ids, in contrast, start again at 0.
    QCOMPARE(values(), QList<double>{20});
    QCOMPARE(m_series->firstId(), 0);
}

void tst_VornDataSeries::removeFirst()
{
    feed({{0, 1}, {1, 2}, {2, 3}});
    m_series->removeFirst();
    QCOMPARE(values(), (QList<double>{2, 3}));
    QCOMPARE(m_series->valAvg(), 2.5);
    m_series->removeFirst();
    m_series->removeFirst();
    // The queue is already empty here; the call must do nothing.
    m_series->removeFirst();
    QCOMPARE(m_series->size(), 0);
    // The average of no entries is not a number, unlike movingValue, which gives 0.
    QVERIFY(std::isnan(m_series->valAvg()));
}

void tst_VornDataSeries::millisecondsOnlyInTheGetters()
{
    m_series->settings.ms = true;
    feed({{0, 1}, {1, 2}});
    QCOMPARE(m_series->lastTime(), at(1) * 1000);
    QCOMPARE(m_series->firstTime(), at(0) * 1000);
    QCOMPARE(m_series->movingCount(0.5), 2);
    // Times are still compared in seconds: 0.5 lies before the last sample at 1 and is refused, as
    // without millisecond mode.
    QCOMPARE(m_series->append(3, at(0.5)), VornDataSeries::AppendResult::EarlierThanLast);
}

QTEST_GUILESS_MAIN(tst_VornDataSeries)
#include "tst_vorndataseries.moc"
