#include <QtTest>

#include <memory>
#include <vector>

#include "vornlazytimer.h"
#include "vornlazytimerqueue.h"

// The deadline of a lazy timer, moved later, earlier and stopped: it ends
// once, never before the last deadline set, and not at all once stopped.
class tst_VornLazyTimer : public QObject
{
    Q_OBJECT
private slots:
    void aLaterDeadlineWaitsForTheLast();
    void anEarlierDeadlineComesFirst();
    void aStoppedDeadlineNeverEnds();
    void manyTimersEndInTheOrderOfTheirDeadlines();
    void aTimerGoneOrEndingAnotherLeavesTheRest();
};

void tst_VornLazyTimer::aLaterDeadlineWaitsForTheLast()
{
    int ends = 0;
    VornLazyTimer timer([&ends] { ++ends; });
    QElapsedTimer clock;
    clock.start();
    timer.start(5);
    timer.start(60);
    QTRY_COMPARE_WITH_TIMEOUT(ends, 1, 5000);
    QVERIFY2(clock.elapsed() >= 59, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!timer.isActive());
}

void tst_VornLazyTimer::anEarlierDeadlineComesFirst()
{
    int ends = 0;
    VornLazyTimer timer([&ends] { ++ends; });
    timer.start(600000);
    timer.start(1);
    QVERIFY(timer.isActive());
    QTRY_COMPARE_WITH_TIMEOUT(ends, 1, 5000);
}

// A later timer ending shows that the stopped one's time has passed.
void tst_VornLazyTimer::aStoppedDeadlineNeverEnds()
{
    int stoppedEnds = 0;
    int laterEnds = 0;
    VornLazyTimer stopped([&stoppedEnds] { ++stoppedEnds; });
    VornLazyTimer later([&laterEnds] { ++laterEnds; });
    stopped.start(2);
    stopped.stop();
    QVERIFY(!stopped.isActive());
    later.start(30);
    QTRY_COMPARE_WITH_TIMEOUT(laterEnds, 1, 5000);
    QCOMPARE(stoppedEnds, 0);
}

// All the timers of a thread share one queue: started in a shuffled order,
// moved later and earlier, they end in the order of their last deadlines.
void tst_VornLazyTimer::manyTimersEndInTheOrderOfTheirDeadlines()
{
    const int count = 40;
    std::vector<int> ended;
    std::vector<std::unique_ptr<VornLazyTimer>> timers;
    for (int i = 0; i < count; ++i)
        timers.push_back(std::make_unique<VornLazyTimer>([&ended, i] { ended.push_back(i); }));
    const int before = VornLazyTimerQueue::forThisThread().size();
    for (int i = 0; i < count; ++i)
        timers[size_t((i * 17) % count)]->start(600000);
    for (int i = 0; i < count; ++i)
        timers[size_t((i * 7) % count)]->start(5 + 2 * ((i * 7) % count));
    QCOMPARE(VornLazyTimerQueue::forThisThread().size(), before + count);
    QTRY_COMPARE_WITH_TIMEOUT(int(ended.size()), count, 10000);
    for (int i = 0; i < count; ++i)
        QCOMPARE(ended[size_t(i)], i);
    QCOMPARE(VornLazyTimerQueue::forThisThread().size(), before);
}

// One timer is destroyed while it waits, another one ends a third from its
// end: the others still end, the gone ones never.
void tst_VornLazyTimer::aTimerGoneOrEndingAnotherLeavesTheRest()
{
    int ends = 0;
    auto gone = std::make_unique<VornLazyTimer>([&ends] { ends += 100; });
    auto endedByAnother = std::make_unique<VornLazyTimer>([&ends] { ends += 100; });
    VornLazyTimer ender([&] { ++ends; endedByAnother.reset(); });
    VornLazyTimer last([&ends] { ++ends; });
    gone->start(3);
    ender.start(5);
    endedByAnother->start(8);
    last.start(20);
    gone.reset();
    QTRY_COMPARE_WITH_TIMEOUT(ends, 2, 5000);
    QVERIFY(!endedByAnother);
}

QTEST_MAIN(tst_VornLazyTimer)
#include "tst_vornlazytimer.moc"
