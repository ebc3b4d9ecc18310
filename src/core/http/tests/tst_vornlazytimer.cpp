#include <QtTest>

#include "vornlazytimer.h"

// The deadline of a lazy timer, moved later, earlier and stopped: it ends
// once, never before the last deadline set, and not at all once stopped.
class tst_VornLazyTimer : public QObject
{
    Q_OBJECT
private slots:
    void aLaterDeadlineWaitsForTheLast();
    void anEarlierDeadlineComesFirst();
    void aStoppedDeadlineNeverEnds();
};

void tst_VornLazyTimer::aLaterDeadlineWaitsForTheLast()
{
    int ends = 0;
    VornLazyTimer timer(this, [&ends] { ++ends; });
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
    VornLazyTimer timer(this, [&ends] { ++ends; });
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
    VornLazyTimer stopped(this, [&stoppedEnds] { ++stoppedEnds; });
    VornLazyTimer later(this, [&laterEnds] { ++laterEnds; });
    stopped.start(2);
    stopped.stop();
    QVERIFY(!stopped.isActive());
    later.start(30);
    QTRY_COMPARE_WITH_TIMEOUT(laterEnds, 1, 5000);
    QCOMPARE(stoppedEnds, 0);
}

QTEST_MAIN(tst_VornLazyTimer)
#include "tst_vornlazytimer.moc"
