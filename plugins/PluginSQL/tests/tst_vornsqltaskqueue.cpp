/*
 * Drives VornSqlTaskQueue mostly from the test's own thread, which appends and takes in turn, so
 * results do not hang on timing; the wake test alone starts a second thread. Tasks are stack
 * objects compared by address, which works because the queue hands back the very pointers it was
 * given and leaves deleting them to its user. How a wait ended is read from the End argument of
 * take() and from the stop flag.
 */
#include <QThread>
#include <QtTest>

#include "structthrsql.h"
#include "vornsqltaskqueue.h"

// The queue between a script thread and its worker: order, refusal, the
// wait's ends and the consumer's figures.
class tst_VornSqlTaskQueue : public QObject
{
    Q_OBJECT
private slots:
    void tasksLeaveInArrivalOrder();
    void refusedWithoutAConsumer();
    void fullQueueRefuses();
    void wakeWithoutATaskEndsTheLoop();
    void idleLimitEndsTheLoop();
    void aStopRequestEndsTheLoop();
    void consumerFigures();
    void drainingEmptiesTheQueue();
};

namespace {

constexpr VornSqlTaskQueue::Append kQueued = VornSqlTaskQueue::Append::Queued;

} // namespace

void tst_VornSqlTaskQueue::tasksLeaveInArrivalOrder()
{
    VornSqlTaskQueue queue;
    structThrSql first, second;
    QVERIFY(queue.append(&first, [] { return true; }, false) == kQueued);
    QVERIFY(queue.append(&second, [] { return true; }, false) == kQueued);
    QCOMPARE(queue.size(), 2);
    QAtomicInt stop;
    VornSqlTaskQueue::End end;
    // A task is already waiting, so take() returns at once and the 60000 ms idle limit plays no
    // part.
    QCOMPARE(queue.take(stop, 60000, false, end), &first);
    QCOMPARE(queue.take(stop, 60000, false, end), &second);
    QVERIFY(end == VornSqlTaskQueue::End::Task);
    QCOMPARE(queue.count(), 0);
}

void tst_VornSqlTaskQueue::refusedWithoutAConsumer()
{
    VornSqlTaskQueue queue;
    structThrSql task;
    // The callback answers whether a consumer runs. On false the task must not stay behind in the
    // queue, because the caller still has to dispose of it.
    QVERIFY(queue.append(&task, [] { return false; }, false) == VornSqlTaskQueue::Append::NotRunning);
    QCOMPARE(queue.size(), 0);
}

// A full queue refuses without asking for the consumer; taking a task
// makes room again.
void tst_VornSqlTaskQueue::fullQueueRefuses()
{
    VornSqlTaskQueue queue;
    QCOMPARE(queue.limit(), VornSqlTaskQueue::kDefaultLimit);
    queue.setLimit(0);
    // The limit has a floor of one task: 0 is raised to 1.
    QCOMPARE(queue.limit(), 1);
    queue.setLimit(2);
    structThrSql a, b, c;
    int asked = 0;
    const auto runs = [&asked] { ++asked; return true; };
    QVERIFY(queue.append(&a, runs, false) == kQueued);
    QVERIFY(queue.append(&b, runs, false) == kQueued);
    QVERIFY(queue.append(&c, runs, false) == VornSqlTaskQueue::Append::Full);
    QCOMPARE(asked, 2);
    QCOMPARE(queue.size(), 2);
    // Two of two places are taken; removing a leaves b and one free place, so c now fits behind b.
    queue.takeFirst();
    QVERIFY(queue.append(&c, runs, false) == kQueued);
    QCOMPARE(queue.takeAll(), (QList<structThrSql*> {&b, &c}));
}

void tst_VornSqlTaskQueue::wakeWithoutATaskEndsTheLoop()
{
    VornSqlTaskQueue queue;
    queue.restartIdleTimer();
    QAtomicInt stop;
    VornSqlTaskQueue::End end = VornSqlTaskQueue::End::Task;
    structThrSql dummy;
    // Starting from a non-null pointer lets the nullptr check below prove that take() returned and
    // its result was stored.
    structThrSql* taken = &dummy;
    // The lambda writes taken and end by reference. They are read here after isFinished(), so the
    // two threads do not touch them at the same time.
    QScopedPointer<QThread> consumer(QThread::create([&] { taken = queue.take(stop, 60000, false, end); }));
    consumer->start();
    // Wake until the consumer has seen it: a wake before it waits is lost.
    QTRY_VERIFY_WITH_TIMEOUT((queue.wakeAll(), consumer->isFinished()), 10000);
    QCOMPARE(taken, nullptr);
    QVERIFY(end == VornSqlTaskQueue::End::Woken);
    // take() raises the stop flag itself, so the loop around it learns that it has to end.
    QCOMPARE(stop.loadRelaxed(), 1);
}

void tst_VornSqlTaskQueue::idleLimitEndsTheLoop()
{
    VornSqlTaskQueue queue;
    queue.restartIdleTimer();
    QAtomicInt stop;
    VornSqlTaskQueue::End end = VornSqlTaskQueue::End::Task;
    // With a limit of 0 ms the idle time is used up at once, so this ends without a second thread.
    QCOMPARE(queue.take(stop, 0, false, end), nullptr);
    QVERIFY(end == VornSqlTaskQueue::End::Idle);
    QCOMPARE(stop.loadRelaxed(), 1);
}

void tst_VornSqlTaskQueue::aStopRequestEndsTheLoop()
{
    VornSqlTaskQueue queue;
    queue.restartIdleTimer();
    // The flag is up before the call, which is what tells Stopped from Woken and Idle, where
    // take() raises it.
    QAtomicInt stop(1);
    VornSqlTaskQueue::End end = VornSqlTaskQueue::End::Task;
    QCOMPARE(queue.take(stop, 60000, false, end), nullptr);
    QVERIFY(end == VornSqlTaskQueue::End::Stopped);
}

void tst_VornSqlTaskQueue::consumerFigures()
{
    VornSqlTaskQueue queue;
    queue.restartIdleTimer();
    structThrSql task;
    queue.append(&task, [] { return true; }, false);
    QCOMPARE(queue.stats().queued, 1);
    QAtomicInt stop;
    VornSqlTaskQueue::End end;
    queue.take(stop, 60000, false, end);
    VornSqlTaskQueue::Stats busy = queue.stats();
    QCOMPARE(busy.queued, 0);
    // A task counts as finished from the moment it is taken, not when its work is done: setIdle()
    // has not been called yet.
    QCOMPARE(busy.finished, 1);
    QCOMPARE(busy.notUsedMs, qint64(0));
    queue.setIdle();
    QCOMPARE(queue.stats().currentMs, qint64(0));
    queue.resetRun();
    QCOMPARE(queue.stats().finished, 0);
}

void tst_VornSqlTaskQueue::drainingEmptiesTheQueue()
{
    VornSqlTaskQueue queue;
    structThrSql a, b, c;
    for (structThrSql* task : {&a, &b, &c})
        queue.append(task, [] { return true; }, false);
    QCOMPARE(queue.takeFirst(), &a);
    QCOMPARE(queue.takeAll(), (QList<structThrSql*> {&b, &c}));
    QCOMPARE(queue.count(), 0);
    QCOMPARE(queue.takeFirst(), nullptr);
}

QTEST_GUILESS_MAIN(tst_VornSqlTaskQueue)
#include "tst_vornsqltaskqueue.moc"
