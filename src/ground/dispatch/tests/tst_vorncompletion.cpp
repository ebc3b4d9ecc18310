/*
 * Drives VornCompletion through the orders in which end() and await() can meet. end() returns true
 * when a waiter is there to take the end, otherwise the end stays for a later await() or for the
 * owner to deliver.
 */
#include <QtTest>

#include <thread>

#include "vorncompletion.h"

// The end of a task between the worker and a script thread that may wait
// for it: who takes it in each order of the two.
class tst_VornCompletion : public QObject
{
    Q_OBJECT
private slots:
    void waiterIsReleasedAtOnce();
    void endBeforeTheWaitIsTakenByTheWaiter();
    void endDeliveredByTheOwnerLeavesNothingToTake();
    void waitWithoutAnEndRunsOut();
};

void tst_VornCompletion::waiterIsReleasedAtOnce()
{
    VornCompletion completion;
    bool released = false;
    QElapsedTimer clock;
    clock.start();
    std::thread waiter([&] { released = completion.await(60000); });
    // end() must not come before the thread waits, or it would return false.
    QTRY_COMPARE(completion.state(), VornCompletion::Waiting);
    QVERIFY(completion.end());
    // released is a plain bool, so it may be read only after the join.
    waiter.join();
    QVERIFY(released);
    QVERIFY(clock.elapsed() < 60000);
    QCOMPARE(completion.state(), VornCompletion::NoWaiter);
}

void tst_VornCompletion::endBeforeTheWaitIsTakenByTheWaiter()
{
    VornCompletion completion;
    QVERIFY(!completion.end());
    QCOMPARE(completion.state(), VornCompletion::EndedUnwaited);
    QVERIFY(completion.await(0));
    QCOMPARE(completion.state(), VornCompletion::NoWaiter);
}

void tst_VornCompletion::endDeliveredByTheOwnerLeavesNothingToTake()
{
    VornCompletion completion;
    QVERIFY(!completion.end());
    // Delivery by the owner uses up the end, so the await() after it finds none.
    completion.delivered();
    QVERIFY(!completion.await(0));
    QCOMPARE(completion.state(), VornCompletion::NoWaiter);
}

void tst_VornCompletion::waitWithoutAnEndRunsOut()
{
    VornCompletion completion;
    QVERIFY(!completion.await(1));
    QCOMPARE(completion.state(), VornCompletion::NoWaiter);
    // The wait that ran out must not count as a waiter any more.
    QVERIFY(!completion.end());
}

QTEST_GUILESS_MAIN(tst_VornCompletion)
#include "tst_vorncompletion.moc"
