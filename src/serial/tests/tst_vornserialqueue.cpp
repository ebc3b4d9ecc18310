#include <QScopeGuard>
#include <QtTest>

#include "recordingport.h"
#include "vornchecksums.h"
#include "vornelevator.h"
#include "vornserialclocks.h"
#include "vornserialcodes.h"
#include "vornserialtaskwrap.h"

#include <malloc.h>

// The port queue and its exchange cycle on a recording driver: the RS-485
// direction lines around a write, a device that takes a frame in pieces,
// failing writes and reads, the idle close and removal, and stopping a
// worker that waits for its task's pre-write handlers; a script reading its
// task's reply while the task is performed; the descriptors a queue's waits
// watch go with it.
class tst_VornSerialQueue : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void directionLinesAroundTheWrite_data();
    void directionLinesAroundTheWrite();
    void shortWritesAreCompleted();
    void failures_data();
    void failures();
    void idleQueueGoes();
    void taskOfAGoneQueueGoesToANewOne();
    void taskPerformedOnTheIdleNoticeIsServed();
    void stopReachesAWorkerWaitingForItsTask();
    void countersOfTheQueue();
    void resultReadWhileInFlight();
    void goneQueuesLeaveNoDescriptors();

private:
    // A task on its own port, performed, with its completion awaited.
    VornSerialTaskWrap* perform(const QString& port, const QByteArray& request, const QByteArrayList& replies,
                                const std::function<void(RecordingPort&)>& device = nullptr);

    QList<VornSerialTaskWrap*> m_tasks;
};

void tst_VornSerialQueue::initTestCase()
{
    RecordingPort::install();
}

void tst_VornSerialQueue::cleanup()
{
    qDeleteAll(m_tasks);
    m_tasks.clear();
    VornElevator::instance()->deleteAllQueues();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    VornSerialClocks::setDivisor(1);
}

VornSerialTaskWrap* tst_VornSerialQueue::perform(const QString& port, const QByteArray& request,
                                                 const QByteArrayList& replies,
                                                 const std::function<void(RecordingPort&)>& device)
{
    auto* task = new VornSerialTaskWrap(nullptr, nullptr, nullptr);
    m_tasks << task;
    task->setPortName(port);
    task->setWriteString(QString::fromLatin1(request));
    task->setCntBytesToRead(replies.value(0).size());
    task->setTimeoutRead(300);
    QSignalSpy performed(task, &VornSerialTaskWrap::performed);
    task->froze(1);
    RecordingPort* driver = RecordingPort::last();
    driver->setReplies(replies);
    if (device)
        device(*driver);
    task->froze(0);
    if (!task->perform() || !performed.wait(5000))
        return nullptr;
    return task;
}

void tst_VornSerialQueue::directionLinesAroundTheWrite_data()
{
    QTest::addColumn<int>("rts");
    QTest::addColumn<int>("dtr");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("no delays") << 0 << 0 << QStringList{"write 4", "drain"};
    QTest::newRow("RTS 3 ms") << 3 << 0 << QStringList{"rts+", "write 4", "drain", "rts-"};
    QTest::newRow("DTR 2 ms") << 0 << 2 << QStringList{"dtr+", "write 4", "drain", "dtr-"};
    QTest::newRow("both, the longer counts") << 2 << 5 << QStringList{"rts+", "dtr+", "write 4", "drain", "rts-", "dtr-"};
}

void tst_VornSerialQueue::directionLinesAroundTheWrite()
{
    QFETCH(int, rts);
    QFETCH(int, dtr);
    const QString port = QStringLiteral("rs485-%1-%2").arg(rts).arg(dtr);
    VornSerialTaskWrap* task = perform(port, "ping", {"pong"}, [](RecordingPort&) {});
    QVERIFY(task);
    // The same port again, now with its delays.
    task->setRtsDelay(ushort(rts));
    task->setDtrDelay(ushort(dtr));
    QSignalSpy performed(task, &VornSerialTaskWrap::performed);
    RecordingPort* driver = RecordingPort::last();
    driver->setReplies({"pong"});
    const int before = driver->events().size();
    QVERIFY(task->perform());
    QVERIFY(performed.wait(5000));
    QCOMPARE(task->error(), 0);
    const QStringList events = driver->events().mid(before);
    QTEST(events, "lines");
    if (rts || dtr) {
        const qint64 held = driver->msOf(rts ? QStringLiteral("rts-") : QStringLiteral("dtr-")) - driver->msOf(QStringLiteral("drain"));
        QVERIFY2(held >= qMax(rts, dtr) - 2, qPrintable(QString::number(held)));
    }
}

void tst_VornSerialQueue::shortWritesAreCompleted()
{
    VornSerialTaskWrap* task = perform(QStringLiteral("short"), "0123456789", {"ok"},
                                       [](RecordingPort& device) { device.setWriteLimit(3); });
    QVERIFY(task);
    QCOMPARE(task->error(), 0);
    QCOMPARE(RecordingPort::last()->written(), QByteArray("0123456789"));
    QCOMPARE(RecordingPort::last()->events().filter(QStringLiteral("write")),
             (QStringList{"write 3", "write 3", "write 3", "write 1"}));
    QCOMPARE(task->readString(), QStringLiteral("ok"));
}

void tst_VornSerialQueue::failures_data()
{
    QTest::addColumn<bool>("writes");
    QTest::addColumn<int>("error");
    QTest::newRow("write") << true << -3;
    QTest::newRow("read") << false << -4;
}

void tst_VornSerialQueue::failures()
{
    QFETCH(bool, writes);
    VornSerialTaskWrap* task = perform(QStringLiteral("failing-%1").arg(writes), "ask", {"no"},
                                       [writes](RecordingPort& device) {
                                           writes ? device.setWritesFail(true) : device.setReadsFail(true);
                                       });
    QVERIFY(task);
    QTEST(task->error(), "error");
    QCOMPARE(task->status(), -2);
    QVERIFY(task->isFatal());
    QCOMPARE(RecordingPort::last()->events().last(), QStringLiteral("close"));
}

void tst_VornSerialQueue::idleQueueGoes()
{
    // 1.5 s without tasks: long past the exchange's own 100 ms pause after
    // opening, so the queue is still there when the task has ended.
    VornSerialClocks::setDivisor(100);
    VornSerialTaskWrap* task = perform(QStringLiteral("idle"), "x", {"y"});
    QVERIFY(task);
    VornElevator* elevator = VornElevator::instance();
    QVERIFY(elevator->queueNames().contains(QStringLiteral("idle")));
    QSignalSpy idle(elevator, &VornElevator::serialQueue_idle);
    QVERIFY(idle.wait(10000));
    QCOMPARE(idle.first().first().toString(), QStringLiteral("idle"));
    QVERIFY(!elevator->queueNames().contains(QStringLiteral("idle")));
    QCOMPARE(task->tasksSize(), 0);
}

// The gone queue is not deleted yet, as when no event ran since: the
// task's next perform goes to a queue of the elevator all the same.
void tst_VornSerialQueue::taskOfAGoneQueueGoesToANewOne()
{
    VornSerialClocks::setDivisor(100);
    VornSerialTaskWrap* task = perform(QStringLiteral("regone"), "x", {"y"});
    QVERIFY(task);
    VornElevator* elevator = VornElevator::instance();
    QSignalSpy idle(elevator, &VornElevator::serialQueue_idle);
    QVERIFY(idle.wait(10000));
    task->froze(1);
    RecordingPort::last()->setReplies({"z"});
    task->froze(0);
    QVERIFY(task->perform());
    QVERIFY(task->waitForReadyRead(5000));
    QCOMPARE(task->error(), 0);
    QCOMPARE(task->readString(), QStringLiteral("z"));
    QVERIFY(elevator->queueNames().contains(QStringLiteral("regone")));
}

// A script that answers the idle notice with a new exchange: the queue
// that goes takes no task into its stop.
void tst_VornSerialQueue::taskPerformedOnTheIdleNoticeIsServed()
{
    VornSerialClocks::setDivisor(100);
    VornSerialTaskWrap* task = perform(QStringLiteral("renewed"), "x", {"y"});
    QVERIFY(task);
    VornElevator* elevator = VornElevator::instance();
    bool offered = false;
    connect(elevator, &VornElevator::serialQueue_idle, task, [task, &offered] {
        task->froze(1);
        RecordingPort::last()->setReplies({"z"});
        task->froze(0);
        offered = task->perform();
    });
    QSignalSpy idle(elevator, &VornElevator::serialQueue_idle);
    QVERIFY(idle.wait(10000));
    QVERIFY(offered);
    QVERIFY(task->waitForReadyRead(5000));
    QVERIFY2(task->error() == 0, qPrintable(task->errorString()));
    QCOMPARE(task->readString(), QStringLiteral("z"));
}

void tst_VornSerialQueue::stopReachesAWorkerWaitingForItsTask()
{
    VornSerialTaskWrap* task = perform(QStringLiteral("prewrite"), "x", {"y"});
    QVERIFY(task);
    task->setPrewriteLock(true);
    QVERIFY(task->perform());
    // The pre-write notice waits in this thread's event queue; the worker
    // waits for it. Deleting the task must still stop the worker at once.
    QElapsedTimer clock;
    clock.start();
    while (task->status() != 1 && clock.elapsed() < 2000)
        QThread::msleep(1);
    QCOMPARE(task->status(), 1);
    clock.start();
    m_tasks.removeOne(task);
    delete task;
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
}

void tst_VornSerialQueue::countersOfTheQueue()
{
    VornElevator* elevator = VornElevator::instance();
    QCOMPARE(elevator->queueInfo(QStringLiteral("counted")).toMap(), QVariantMap());
    VornSerialTaskWrap* task = perform(QStringLiteral("counted"), "abc", {"de"});
    QVERIFY(task);
    QVariantMap counters = elevator->queueInfo(QStringLiteral("counted")).toMap();
    QCOMPARE(counters.value(QStringLiteral("ok")).toUInt(), 1u);
    QCOMPARE(counters.value(QStringLiteral("er")).toUInt(), 0u);
    QCOMPARE(counters.value(QStringLiteral("write_bytes")).toULongLong(), 3ull);
    QCOMPARE(counters.value(QStringLiteral("read_bytes")).toULongLong(), 2ull);
    QCOMPARE(counters.value(QStringLiteral("framesPerSec")).toDouble(), 0.0);
    elevator->clear_counters(QStringLiteral("counted"));
    QCOMPARE(elevator->queueInfo(QStringLiteral("counted")).toMap().value(QStringLiteral("ok")).toUInt(), 0u);
}

// A script checks its task's reply again and again while the worker performs
// the task again and again: the reply it checks is whole, never bytes the
// worker let go of meanwhile. Each reply is mapped on its own and unmapped
// when freed, so a read of a freed one faults instead of passing unseen.
void tst_VornSerialQueue::resultReadWhileInFlight()
{
    constexpr int kExchanges = 1000;
    constexpr int kReplySize = 6000;
    // Far more than one exchange takes: reaching it means one never ended.
    constexpr int kReadsPerExchange = 20000000;
    constexpr int kDefaultMmapThreshold = 128 * 1024;
    QVERIFY(mallopt(M_MMAP_THRESHOLD, kReplySize / 2));
    const auto restoreMalloc = qScopeGuard([] { mallopt(M_MMAP_THRESHOLD, kDefaultMmapThreshold); });
    const auto payload = [](int exchange) { return QByteArray(kReplySize - 2, char('a' + exchange % 26)); };
    QByteArrayList replies;
    for (int i = 0; i <= kExchanges; ++i) {
        const quint16 crc = VornChecksums::crc16(payload(i), kReplySize - 2);
        replies << payload(i) + char(crc & 0xFF) + char(crc >> 8);
    }
    auto* task = new VornSerialTaskWrap(nullptr, nullptr, nullptr);
    m_tasks << task;
    task->setPortName(QStringLiteral("in-flight"));
    task->config(115200, 8, 1);
    task->setSilence(2);
    task->setTimeoutRead(2000);
    task->setWriteString(QStringLiteral("ask"));
    task->setCntBytesToRead(kReplySize);
    task->froze(1);
    RecordingPort::last()->setReplies(replies);
    task->froze(0);
    QVERIFY(task->perform());
    QVERIFY(task->waitForReadyRead(5000));
    int torn = 0;
    for (int i = 1; i <= kExchanges; ++i) {
        QVERIFY(task->perform());
        int reads = 0;
        // Until the worker takes the task it holds the last reply: a check
        // that fails with the task still not taken saw a torn reply.
        const auto waiting = [task] { return task->status() == VornSerialCodes::NotRun; };
        while (!task->waitForReadyRead(0) && ++reads < kReadsPerExchange) {
            if (waiting() && !task->crc16() && waiting())
                ++torn;
        }
        QVERIFY(reads < kReadsPerExchange);
        QCOMPARE(task->error(), 0);
        QVERIFY(task->crc16());
        QCOMPARE(task->readString().left(kReplySize - 2), QString::fromLatin1(payload(i)));
    }
    QCOMPARE(torn, 0);
}

// Each queue holds descriptors that its worker's waits watch: a host whose
// scripts open and drop ports all day must not run out of them.
void tst_VornSerialQueue::goneQueuesLeaveNoDescriptors()
{
    const auto openDescriptors = [] { return QDir(QStringLiteral("/proc/self/fd")).count(); };
    const uint before = openDescriptors();
    for (int i = 0; i < 20; ++i) {
        QVERIFY(perform(QStringLiteral("gone-%1").arg(i), "x", {"y"}));
        cleanup();
    }
    QCOMPARE(openDescriptors(), before);
}

QTEST_GUILESS_MAIN(tst_VornSerialQueue)
#include "tst_vornserialqueue.moc"
