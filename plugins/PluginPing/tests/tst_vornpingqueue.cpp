/*
 * Drives a real VornPingQueue thread against a fake exchange, so that order, counters and shutdown
 * can be checked without a network. A test appends tasks, the worker passes each request to
 * fakeExchange, and the outcome returns to a TaskOwner through the test thread's event loop, which
 * is why many checks wait with QTRY macros or a signal spy. g_target is shared by both threads
 * under its mutex; closing it parks the worker inside an exchange, so the list behind it can be
 * filled and inspected at leisure. Each test gets a fresh queue, destroyed before the tasks it
 * points to.
 */
#include <QtTest>

#include <QList>
#include <QMutex>
#include <QWaitCondition>

#include <memory>
#include <thread>
#include <vector>

#include "pingask.h"
#include "vornpingqueue.h"

namespace {

// The exchange the queues perform here: records each call, answers from a
// list of results (a 10 ms reply when it runs out) and, while closed, holds
// the caller the way a slow target does.
struct FakeTarget
{
    QMutex mutex;
    QWaitCondition changed;
    bool open = true;
    bool inExchange = false;
    QList<int> sizes;
    QList<int> sequences;
    QList<qint64> results;

    // Called by init() before the new queue exists, so no worker can be inside fakeExchange while
    // its state is cleared.
    void reset()
    {
        QMutexLocker lock(&mutex);
        open = true;
        inExchange = false;
        sizes.clear();
        sequences.clear();
        results.clear();
    }

    void setOpen(bool on)
    {
        QMutexLocker lock(&mutex);
        open = on;
        changed.wakeAll();
    }

    // Useful only after setOpen(false): with the target open, fakeExchange sets and clears
    // inExchange without letting go of the mutex, so a waiter would never see it true. The loop
    // covers wake-ups meant for the worker, and false means 10 seconds passed.
    bool waitInExchange()
    {
        QMutexLocker lock(&mutex);
        QDeadlineTimer deadline(10000);
        while (!inExchange && !deadline.hasExpired())
            changed.wait(&mutex, deadline);
        return inExchange;
    }

    // Returns a copy made under the lock, because the worker may append to the list at the same
    // time.
    QList<int> calls()
    {
        QMutexLocker lock(&mutex);
        return sizes;
    }
};

// Global because the exchange is a plain function without a context argument.
FakeTarget g_target;

qint64 fakeExchange(const char*, quint16 dataSize, quint32, quint16 sequence, bool)
{
    QMutexLocker lock(&g_target.mutex);
    g_target.sizes << dataSize;
    g_target.sequences << sequence;
    g_target.inExchange = true;
    g_target.changed.wakeAll();
    // Waiting releases the mutex, so the test can go on calling setOpen, calls and waitInExchange
    // while the worker is held here.
    while (!g_target.open)
        g_target.changed.wait(&g_target.mutex);
    g_target.inExchange = false;
    return g_target.results.isEmpty() ? 10000000 : g_target.results.takeFirst();
}

// Exchange results are nanoseconds, and negative ones are failures; 10 * kMs appears as 10 in the
// pingReplyMs counter.
constexpr qint64 kMs = 1000000;

} // namespace

// The object a task belongs to: counts what its queue hands back and, when
// asked, changes its task in its pre-write handler.
class TaskOwner : public QObject
{
    Q_OBJECT
public:
    int performed = 0;
    int prewrited = 0;
    QList<qlonglong> frozen;
    PINGASK* task = nullptr;
    // 0 leaves the request as it is.
    int sizeOnPrewrite = 0;

signals:
    void que_started();
    void que_finished();
    void handedBack();

protected slots:
    void setPerformed()
    {
        ++performed;
        emit handedBack();
    }
    void setPrewrited()
    {
        ++prewrited;
        // Without a task set here nobody answers the pre-write call, which is fine only for tasks
        // whose prewriteLock is off.
        if (!task)
            return;
        if (sizeOnPrewrite) {
            // The worker reads the request from its own thread, hence the lock; the inner scope
            // gives it up before prewriteHandled lets the worker go on.
            QMutexLocker lock(&task->requestMutex);
            task->dataSize = quint16(sizeOnPrewrite);
        }
        task->queue->prewriteHandled(task);
    }
    void setFroze(qlonglong ms) { frozen << ms; }
};

// A queue of one target over a stand-in exchange: the order tasks are
// served in, the list's limit, the counters and reply times, freezing,
// cancelling and stopping.
class tst_VornPingQueue : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void higherPriorityFirstEqualInArrivalOrder();
    void fullListPushesOutTheLastServed();
    void pushedOutWaiterIsReleasedOnly();
    void replyTimeSmoothing_data();
    void replyTimeSmoothing();
    void rateNeedsThreeEventsAndRestartsAfter2048();
    void outcomeCounts_data();
    void outcomeCounts();
    void nothingToSendIsHandedBackUncounted();
    void sequenceAdvancesAndWraps();
    void frozenQueueHandsTasksBack();
    void wakeWithoutTaskKeepsServing();
    void cancelDropsTheTaskInProgress();
    void prewriteLockLetsTheHandlerChangeTheRequest();
    void stopDuringPrewriteWaitEndsTheThread();
    void stopEndsWaitingTasks();
    void waitAfterTheEndTakesIt();

private:
    PINGASK* newTask(TaskOwner* owner, int dataSize, int priority = 0);
    // Whether the task was taken and handed back.
    bool performOne(PINGASK* task, TaskOwner* owner, qint64 result);
    QVariantMap counters() { return m_queue->all_counters().toMap(); }

    std::unique_ptr<VornPingQueue> m_queue;
    // The queue keeps raw pointers to these tasks. Holding them by unique_ptr keeps the addresses
    // valid while the vector grows.
    std::vector<std::unique_ptr<PINGASK>> m_tasks;
    std::vector<std::unique_ptr<TaskOwner>> m_owners;
};

void tst_VornPingQueue::initTestCase()
{
    // Must precede the first queue, which init() creates, or its worker could send real pings.
    VornPingQueue::setExchange(fakeExchange);
}

void tst_VornPingQueue::init()
{
    g_target.reset();
    m_queue = std::make_unique<VornPingQueue>(QStringLiteral("127.0.0.1"), nullptr, false);
    QTRY_VERIFY(m_queue->isRunning());
}

void tst_VornPingQueue::cleanup()
{
    // A test that failed midway may have left the worker parked in fakeExchange; it has to get out
    // before the queue is destroyed. The tasks go after the queue, since the worker may still
    // touch them until then.
    g_target.setOpen(true);
    m_queue.reset();
    m_tasks.clear();
    m_owners.clear();
}

PINGASK* tst_VornPingQueue::newTask(TaskOwner* owner, int dataSize, int priority)
{
    m_tasks.push_back(std::make_unique<PINGASK>());
    PINGASK* task = m_tasks.back().get();
    task->owner = owner;
    task->queue = m_queue.get();
    task->dataSize = quint16(dataSize);
    task->priority = priority;
    return task;
}

bool tst_VornPingQueue::performOne(PINGASK* task, TaskOwner* owner, qint64 result)
{
    {
        // The result is in place before the task is appended, so the worker cannot fall back on
        // the default reply. The lock must end here too: fakeExchange needs the same mutex to
        // finish the task awaited below.
        QMutexLocker lock(&g_target.mutex);
        g_target.results << result;
    }
    QSignalSpy handedBack(owner, &TaskOwner::handedBack);
    return m_queue->appendTask(task) && handedBack.wait(10000);
}

void tst_VornPingQueue::higherPriorityFirstEqualInArrivalOrder()
{
    TaskOwner owner;
    g_target.setOpen(false);
    QVERIFY(m_queue->appendTask(newTask(&owner, 100)));
    // From here the first task is out of the list, so the next four stay queued together and
    // tasksSize() counts just them.
    QVERIFY(g_target.waitInExchange());
    for (const auto& sizeAndPriority : {qMakePair(10, 10), qMakePair(5, 5), qMakePair(1, 0), qMakePair(11, 10)})
        QVERIFY(m_queue->appendTask(newTask(&owner, sizeAndPriority.first, sizeAndPriority.second)));
    QCOMPARE(m_queue->tasksSize(), 4);
    g_target.setOpen(true);
    QTRY_COMPARE(owner.performed, 5);
    // 10 and 11 share priority 10 and keep their arrival order; then come priorities 5 and 0. The
    // 100 was already being sent.
    QCOMPARE(g_target.calls(), (QList<int> {100, 10, 11, 5, 1}));
}

void tst_VornPingQueue::fullListPushesOutTheLastServed()
{
    TaskOwner owner;
    g_target.setOpen(false);
    QVERIFY(m_queue->appendTask(newTask(&owner, 8)));
    QVERIFY(g_target.waitInExchange());
    QList<PINGASK*> waiting;
    // 256 tasks fill the list exactly; the one in the exchange takes no place in it, so nothing is
    // pushed out yet.
    for (int i = 0; i < 256; ++i) {
        waiting << newTask(&owner, 1000 + i);
        QVERIFY(m_queue->appendTask(waiting.last()));
    }
    QCOMPARE(m_queue->tasksSize(), 256);
    QCOMPARE(counters().value(QStringLiteral("er")).toInt(), 0);

    PINGASK* late = newTask(&owner, 2000);
    QVERIFY(m_queue->appendTask(late));
    // At equal priority the newcomer goes behind the others, yet it is the old last task, size
    // 1255, that leaves with -3. The newcomer then is the last itself and falls to the urgent one.
    QCOMPARE(waiting.last()->error.loadAcquire(), -3);
    QCOMPARE(m_queue->tasksSize(), 256);
    PINGASK* urgent = newTask(&owner, 3000, 7);
    QVERIFY(m_queue->appendTask(urgent));
    QCOMPARE(late->error.loadAcquire(), -3);
    QCOMPARE(counters().value(QStringLiteral("er")).toInt(), 2);
    // Both pushed-out tasks are handed back while the target is still closed, without waiting for
    // the exchange in progress.
    QTRY_COMPARE(owner.performed, 2);

    g_target.setOpen(true);
    QTRY_COMPARE(owner.performed, 2 + 1 + 256);
    const QList<int> served = g_target.calls();
    // The first task, the urgent one and sizes 1000 to 1254 make 1 + 1 + 255 = 257 exchanges; the
    // two pushed-out tasks never reach the target.
    QCOMPARE(served.size(), 257);
    QCOMPARE(served.at(1), 3000);
    QCOMPARE(served.last(), 1254);
    QVERIFY(!served.contains(1255));
    QVERIFY(!served.contains(2000));
}

void tst_VornPingQueue::pushedOutWaiterIsReleasedOnly()
{
    TaskOwner owner;
    g_target.setOpen(false);
    QVERIFY(m_queue->appendTask(newTask(&owner, 8)));
    QVERIFY(g_target.waitInExchange());
    PINGASK* last = nullptr;
    for (int i = 0; i < 256; ++i) {
        last = newTask(&owner, 9);
        QVERIFY(m_queue->appendTask(last));
    }
    // A script thread blocked in waitForReadyRead on the task.
    bool released = false;
    std::thread waiter([last, &released] { released = last->completion.await(10000); });
    // The push-out must find the thread already waiting, otherwise the test would cover the case
    // of an end nobody waits for.
    QTRY_COMPARE(last->completion.state(), VornCompletion::Waiting);
    QVERIFY(m_queue->appendTask(newTask(&owner, 9)));
    waiter.join();
    QVERIFY(released);
    QCOMPARE(last->error.loadAcquire(), -3);
    // Lets events already posted run, so that a stray setPerformed call would be counted before
    // the check for 0.
    QTest::qWait(0);
    QCOMPARE(owner.performed, 0);
}

void tst_VornPingQueue::replyTimeSmoothing_data()
{
    QTest::addColumn<QList<qint64>>("replies");
    QTest::addColumn<QList<double>>("shown");
    // The third reply moves the shown time by a third of the difference: 11 + (20 - 11) / 3 = 14.
    // The second is shown as it is.
    QTest::newRow("after a clear") << QList<qint64> {10 * kMs, 11 * kMs, 20 * kMs} << QList<double> {10, 11, 14};
    QList<qint64> steady;
    for (int i = 0; i < 100; ++i)
        steady << 10 * kMs;
    QList<double> none;
    for (int i = 0; i < 100; ++i)
        none << 10;
    // The failure shows 0, and the climb back is slow because 100 replies already count: the 101st
    // gives 10 / 101 = 0.099, the 102nd 0.099 + 9.901 / 102 = 0.196. The fifth reply after the
    // failure is shown as 10 at once.
    QTest::newRow("after a failure") << (steady << -4 << 10 * kMs << 10 * kMs << 10 * kMs << 10 * kMs << 10 * kMs)
                                     << (none << 0 << 0.099 << 0.196 << 0.291 << 0.385 << 10);
}

void tst_VornPingQueue::replyTimeSmoothing()
{
    QFETCH(QList<qint64>, replies);
    QFETCH(QList<double>, shown);
    TaskOwner owner;
    PINGASK* task = newTask(&owner, 32);
    for (int i = 0; i < replies.size(); ++i) {
        QVERIFY(performOne(task, &owner, replies.at(i)));
        // QCOMPARE allows doubles only a tiny relative difference, so the rows hold values rounded
        // to three decimals, as the counter reports them.
        QCOMPARE(counters().value(QStringLiteral("pingReplyMs")).toDouble(), shown.at(i));
    }
}

void tst_VornPingQueue::rateNeedsThreeEventsAndRestartsAfter2048()
{
    TaskOwner owner;
    PINGASK* task = newTask(&owner, 32);
    QVERIFY(performOne(task, &owner, 10 * kMs));
    // One reply makes two events, too few for a rate; the second brings them to four.
    QCOMPARE(counters().value(QStringLiteral("pingPerSec")).toDouble(), 0.0);
    QVERIFY(performOne(task, &owner, 10 * kMs));
    QVERIFY(counters().value(QStringLiteral("pingPerSec")).toDouble() > 0.0);
    // Two events a reply: the 1025th reply's first event is the 2049th.
    for (int i = 2; i < 1024; ++i)
        QVERIFY(performOne(task, &owner, 10 * kMs));
    QVERIFY(counters().value(QStringLiteral("pingPerSec")).toDouble() > 0.0);
    // After 1024 replies the count stands at 2048. This one restarts it and leaves two events, so
    // the rate is 0 again, while `ok` runs on to 1025.
    QVERIFY(performOne(task, &owner, 10 * kMs));
    const QVariantMap after = counters();
    QCOMPARE(after.value(QStringLiteral("pingPerSec")).toDouble(), 0.0);
    QCOMPARE(after.value(QStringLiteral("ok")).toInt(), 1025);
}

void tst_VornPingQueue::outcomeCounts_data()
{
    QTest::addColumn<qint64>("result");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("ok");
    QTest::addColumn<int>("er");
    QTest::addColumn<int>("written");
    QTest::addColumn<int>("read");
    // The byte counters take the task's data size alone, without headers. A request that got as
    // far as sending counts as written even when it fails, so only -1 leaves `written` at 0; each
    // failure reaches the task as error -1.
    QTest::newRow("reply") << 3 * kMs << 0 << 1 << 0 << 9000 << 9000;
    QTest::newRow("no address or socket") << qint64(-1) << -1 << 0 << 1 << 0 << 0;
    QTest::newRow("refused request") << qint64(-3) << -1 << 0 << 1 << 9000 << 0;
    QTest::newRow("no reply in time") << qint64(-4) << -1 << 0 << 1 << 9000 << 0;
}

void tst_VornPingQueue::outcomeCounts()
{
    QFETCH(qint64, result);
    QFETCH(int, error);
    TaskOwner owner;
    PINGASK* task = newTask(&owner, 9000);
    QVERIFY(performOne(task, &owner, result));
    QCOMPARE(task->error.loadAcquire(), error);
    QCOMPARE(task->status.loadAcquire(), 0);
    QCOMPARE(owner.prewrited, 1);
    const QVariantMap map = counters();
    QTEST(map.value(QStringLiteral("ok")).toInt(), "ok");
    QTEST(map.value(QStringLiteral("er")).toInt(), "er");
    QTEST(map.value(QStringLiteral("write_bytes")).toInt(), "written");
    QTEST(map.value(QStringLiteral("read_bytes")).toInt(), "read");
}

void tst_VornPingQueue::nothingToSendIsHandedBackUncounted()
{
    TaskOwner owner;
    PINGASK* task = newTask(&owner, 0);
    QVERIFY(m_queue->appendTask(task));
    QTRY_COMPARE(owner.performed, 1);
    // A size of 0 ends the task before the pre-write call and the exchange, with its own error -5
    // and status -1, and touches neither `ok` nor `er`.
    QCOMPARE(task->error.loadAcquire(), -5);
    QCOMPARE(task->status.loadAcquire(), -1);
    QCOMPARE(owner.prewrited, 0);
    QVERIFY(g_target.calls().isEmpty());
    const QVariantMap map = counters();
    QCOMPARE(map.value(QStringLiteral("ok")).toInt() + map.value(QStringLiteral("er")).toInt(), 0);
    QCOMPARE(map.value(QStringLiteral("write_bytes")).toInt(), 0);
}

void tst_VornPingQueue::sequenceAdvancesAndWraps()
{
    TaskOwner owner;
    PINGASK* task = newTask(&owner, 8);
    QVERIFY(performOne(task, &owner, kMs));
    task->sequence.storeRelease(65535);
    QVERIFY(performOne(task, &owner, kMs));
    // FakeTarget has no accessor for the sequences, so the test takes the lock itself.
    QMutexLocker lock(&g_target.mutex);
    // The number is advanced before sending: a new task at 0 sends 1, and 65535 wraps to 0 in 16
    // bits.
    QCOMPARE(g_target.sequences, (QList<int> {1, 0}));
}

void tst_VornPingQueue::frozenQueueHandsTasksBack()
{
    TaskOwner owner;
    PINGASK* task = newTask(&owner, 8);
    m_queue->froze(5000);
    const qint64 left = m_queue->isFroze();
    QVERIFY(left > 0 && left <= 5000);
    QVERIFY(m_queue->appendTask(task));
    QTRY_COMPARE(owner.frozen.size(), 1);
    // The owner is told the milliseconds left of the freeze, which can be less than the 5000 asked
    // for.
    QVERIFY(owner.frozen.first() > 0 && owner.frozen.first() <= 5000);
    QCOMPARE(task->status.loadAcquire(), -1);
    QVERIFY(g_target.calls().isEmpty());
    QCOMPARE(counters().value(QStringLiteral("er")).toInt(), 0);
    // A freeze of 0 lifts the running one, and the task handed back earlier can be appended again
    // unchanged.
    m_queue->froze(0);
    QCOMPARE(m_queue->isFroze(), qint64(0));
    QVERIFY(performOne(task, &owner, kMs));
    QCOMPARE(g_target.calls().size(), 1);
}

// A task added and taken away before the worker runs wakes it with an empty
// list; the worker must go on serving what comes later.
void tst_VornPingQueue::wakeWithoutTaskKeepsServing()
{
    TaskOwner gone;
    TaskOwner owner;
    PINGASK* task = newTask(&owner, 8);
    // Whether the removal beats the worker is a matter of timing, so the race is repeated. If the
    // worker was faster, the removed task's exchange may take the queued result; performOne still
    // succeeds, as the default is a reply too.
    for (int round = 0; round < 50; ++round) {
        QVERIFY(m_queue->appendTask(newTask(&gone, 9)));
        m_queue->removeTasks(&gone);
        QVERIFY(performOne(task, &owner, kMs));
    }
    QVERIFY(m_queue->isRunning());
}

// The owner may go at once: the worker performs a copy and never writes
// into the cancelled task again.
void tst_VornPingQueue::cancelDropsTheTaskInProgress()
{
    TaskOwner cancelled;
    TaskOwner other;
    g_target.setOpen(false);
    PINGASK* inProgress = newTask(&cancelled, 8);
    QVERIFY(m_queue->appendTask(inProgress));
    QVERIFY(g_target.waitInExchange());
    PINGASK* later = newTask(&other, 9);
    QVERIFY(m_queue->appendTask(later));
    QVERIFY(m_queue->appendTask(newTask(&cancelled, 10)));
    m_queue->removeTasks(&cancelled);
    // Only the other owner's task remains: size 10 was removed from the list, and size 8 is
    // already in the exchange.
    QCOMPARE(m_queue->tasksSize(), 1);
    const int statusWhenCancelled = inProgress->status.loadAcquire();
    g_target.setOpen(true);
    // The worker reaches this task only after finishing the cancelled one, so once it is back, any
    // wrong write or call for the cancelled owner would show in the checks below.
    QTRY_COMPARE(other.performed, 1);
    QCOMPARE(cancelled.performed, 0);
    QCOMPARE(inProgress->status.loadAcquire(), statusWhenCancelled);
    QCOMPARE(inProgress->sequence.loadAcquire(), quint16(0));
    QCOMPARE(g_target.calls(), (QList<int> {8, 9}));
    QVERIFY(m_queue->isRunning());
}

void tst_VornPingQueue::prewriteLockLetsTheHandlerChangeTheRequest()
{
    TaskOwner owner;
    PINGASK* task = newTask(&owner, 8);
    task->prewriteLock = true;
    owner.task = task;
    owner.sizeOnPrewrite = 77;
    QVERIFY(performOne(task, &owner, kMs));
    // The task was appended with 8 bytes; seeing 77 in both the exchange and the counter shows
    // that the request is read after the handler has finished.
    QCOMPARE(g_target.calls(), QList<int> {77});
    QCOMPARE(counters().value(QStringLiteral("write_bytes")).toInt(), 77);
}

// The owner's thread stops the queue while the worker waits for that very
// thread to run the pre-write handlers.
void tst_VornPingQueue::stopDuringPrewriteWaitEndsTheThread()
{
    TaskOwner owner;
    PINGASK* task = newTask(&owner, 8);
    task->prewriteLock = true;
    QVERIFY(m_queue->appendTask(task));
    // No events are handled meanwhile, so the pre-write call cannot run.
    QDeadlineTimer deadline(10000);
    // Polls with msleep because a QTRY macro would handle events and run the pre-write handler.
    // Status 1 shows that the worker has reached the pre-write stage.
    while (task->status.loadAcquire() != 1 && !deadline.hasExpired())
        QThread::msleep(1);
    QCOMPARE(task->status.loadAcquire(), 1);
    // stop() returns only when the thread has ended, so it has to wake the worker from its wait
    // itself; the task ends with -6 and is never sent.
    m_queue->stop();
    QVERIFY(m_queue->isFinished());
    QCOMPARE(task->error.loadAcquire(), -6);
    QVERIFY(g_target.calls().isEmpty());
}

void tst_VornPingQueue::stopEndsWaitingTasks()
{
    TaskOwner owner;
    g_target.setOpen(false);
    QVERIFY(m_queue->appendTask(newTask(&owner, 8)));
    QVERIFY(g_target.waitInExchange());
    PINGASK* waiting = newTask(&owner, 9);
    QVERIFY(m_queue->appendTask(waiting));
    // Unlike stop(), go_stop() only asks for the end. The target is still closed and is opened by
    // this same thread, so waiting here would never finish.
    m_queue->go_stop();
    g_target.setOpen(true);
    QTRY_VERIFY(m_queue->isFinished());
    QCOMPARE(waiting->error.loadAcquire(), -6);
    // The exchange in progress is completed, the waiting task is ended with -6, and both come back
    // to the owner. Ending a task this way does not count as an error.
    QTRY_COMPARE(owner.performed, 2);
    QCOMPARE(g_target.calls(), QList<int> {8});
    QCOMPARE(counters().value(QStringLiteral("er")).toInt(), 0);
}

// A script busy between its perform and its wait finds the exchange over:
// its wait takes that end at once instead of running out.
void tst_VornPingQueue::waitAfterTheEndTakesIt()
{
    TaskOwner owner;
    PINGASK* task = newTask(&owner, 8);
    QVERIFY(m_queue->appendTask(task));
    // No events are handled meanwhile, so setPerformed cannot take the end.
    QDeadlineTimer deadline(10000);
    // EndedUnwaited is the state of an exchange that finished before anyone waited for it; await()
    // must then return true without blocking.
    while (task->completion.state() != VornCompletion::EndedUnwaited && !deadline.hasExpired())
        QThread::msleep(1);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(task->completion.await(10000));
    QVERIFY(clock.elapsed() < 10000);
    QCOMPARE(task->error.loadAcquire(), 0);
}

// Needs no display, but does provide the application object whose event loop delivers the owners'
// slots.
QTEST_GUILESS_MAIN(tst_VornPingQueue)
#include "tst_vornpingqueue.moc"
