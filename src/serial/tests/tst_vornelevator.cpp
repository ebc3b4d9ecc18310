/*
 * Checks how port names map to queues and to direct holders, and that the two kinds of ownership
 * exclude each other. Tasks are mostly frozen rather than performed, because freezing is enough to
 * make the elevator create a queue for the port. The elevator and the registry are process-wide,
 * so cleanup() removes tasks and queues after each test, while a test that registers a holder has
 * to unregister it itself.
 */
#include <QtTest>

#include "recordingport.h"
#include "vornelevator.h"
#include "vornopenports.h"
#include "vornserialqueue.h"
#include "vornserialtaskwrap.h"

// The port elevator and the open-port registry: one queue per port name,
// one holder per port, and what the server reads of them.
class tst_VornElevator : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void queuesPerPortName_data();
    void queuesPerPortName();
    void freezeMakesTheQueue_data();
    void freezeMakesTheQueue();
    void portsOfDirectObjectsGetNoQueue();
    void unknownPortsAndQueues();
    void deletingAllQueues();
    void registryOrderAndHolders();
    void goneHolders();

private:
    VornSerialTaskWrap* task(const QString& port);

    QList<VornSerialTaskWrap*> m_tasks;
};

void tst_VornElevator::initTestCase()
{
    // Has to come before the first queue exists, so that queues work on recording ports and not on
    // real devices.
    RecordingPort::install();
}

void tst_VornElevator::cleanup()
{
    // Tasks go first, as their records point at the queues deleted next.
    qDeleteAll(m_tasks);
    m_tasks.clear();
    VornElevator::instance()->deleteAllQueues();
    // Deferred deletions wait for an event loop that does not run between tests. Sending them here
    // finishes off such objects before the next test counts queues.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The tasks stay owned by m_tasks until cleanup(). The order of calls is the order in the list,
// which is how queuesPerPortName() finds its first and second task.
VornSerialTaskWrap* tst_VornElevator::task(const QString& port)
{
    auto* task = new VornSerialTaskWrap(nullptr, nullptr, nullptr);
    task->setPortName(port);
    m_tasks << task;
    return task;
}

void tst_VornElevator::queuesPerPortName_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<int>("queues");
    // Names are compared exactly: a different letter case or a trailing blank makes another port
    // with its own queue.
    QTest::newRow("same name") << "/dev/ttyA" << "/dev/ttyA" << 1;
    QTest::newRow("letter case") << "/dev/ttyA" << "/dev/ttya" << 2;
    QTest::newRow("trailing blank") << "/dev/ttyA" << "/dev/ttyA " << 2;
}

void tst_VornElevator::queuesPerPortName()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    task(first)->froze(5000);
    task(second)->froze(5000);
    QTEST(VornElevator::instance()->queueCount(), "queues");
    QVERIFY(m_tasks.at(0)->record().queue);
    QCOMPARE(m_tasks.at(0)->record().queue == m_tasks.at(1)->record().queue, first == second);
}

void tst_VornElevator::freezeMakesTheQueue_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("name");
    // The name is `sq_` plus whatever follows the last slash or backslash. A port that ends in a
    // separator leaves nothing to add.
    QTest::newRow("device path") << "/dev/ttyS0" << "sq_ttyS0";
    QTest::newRow("no separator") << "COM3" << "sq_COM3";
    QTest::newRow("backslash") << "\\\\.\\COM7" << "sq_COM7";
    QTest::newRow("ends in a separator") << "/dev/" << "sq_";
}

void tst_VornElevator::freezeMakesTheQueue()
{
    QFETCH(QString, port);
    VornSerialTaskWrap* frozen = task(port);
    frozen->froze(1000);
    auto* queue = static_cast<VornSerialQueue*>(frozen->record().queue.data());
    QVERIFY(queue);
    QTEST(queue->objectName(), "name");
    QVERIFY(queue->isRunning());
    // isFroze() gives the milliseconds left, so 1000 has already shrunk a little; the margin of
    // 100 absorbs the delay since the call.
    QVERIFY(frozen->isFroze() > 900);
    QCOMPARE(VornElevator::instance()->queueNames(), QStringList{port});
    // Zero lifts the freeze at once instead of starting a new one.
    frozen->froze(0);
    QCOMPARE(frozen->isFroze(), 0);
}

void tst_VornElevator::portsOfDirectObjectsGetNoQueue()
{
    QObject holder;
    QVERIFY(VornOpenPorts::registerOpenPort(QStringLiteral("/dev/held"), &holder));
    VornSerialTaskWrap* held = task(QStringLiteral("/dev/held"));
    // Freezing normally creates a queue, but not for a port that a direct object holds.
    held->froze(1000);
    QCOMPARE(VornElevator::instance()->queueCount(), 0);
    QSignalSpy performed(held, &VornSerialTaskWrap::performed);
    held->setWriteString(QStringLiteral("x"));
    QVERIFY(!held->perform());
    // Counted right after perform() with no event processing, so the signal must be emitted inside
    // the call.
    QCOMPARE(performed.count(), 1);
    QCOMPARE(held->error(), -1);
    QCOMPARE(VornElevator::instance()->queueCount(), 0);
    QCOMPARE(VornElevator::instance()->claimForDirectPort(QStringLiteral("/dev/held"), this),
             VornElevator::Claim::HeldByDirectPort);
    VornOpenPorts::unregisterOpenPort(QStringLiteral("/dev/held"), &holder);
    task(QStringLiteral("/dev/queued"))->froze(1000);
    QCOMPARE(VornElevator::instance()->claimForDirectPort(QStringLiteral("/dev/queued"), this),
             VornElevator::Claim::HeldByQueue);
    // The refused claim leaves no trace: the port is not registered for the direct object.
    QVERIFY(!VornOpenPorts::isPortOpen(QStringLiteral("/dev/queued")));
}

void tst_VornElevator::unknownPortsAndQueues()
{
    VornElevator* elevator = VornElevator::instance();
    QCOMPARE(elevator->queueCount(), 0);
    QVERIFY(elevator->queueNames().isEmpty());
    QCOMPARE(elevator->queueInfo(QStringLiteral("/dev/none")), QVariant(QVariantMap()));
    // A queue built by hand, unknown to the elevator, which must refuse to take it and keep its
    // own queue count.
    VornSerialQueue stranger(QStringLiteral("/dev/stranger"), nullptr, false);
    task(QStringLiteral("/dev/ttyB"))->froze(10);
    QVERIFY(!elevator->takeIfIdle(&stranger));
    QCOMPARE(elevator->queueCount(), 1);
    stranger.stop();
}

void tst_VornElevator::deletingAllQueues()
{
    VornElevator* elevator = VornElevator::instance();
    // Deleting with no queues present must do no harm.
    elevator->deleteAllQueues();
    QStringList gone;
    for (const QString& port : {QStringLiteral("/dev/q1"), QStringLiteral("/dev/q2"), QStringLiteral("/dev/q3")}) {
        VornSerialTaskWrap* t = task(port);
        t->froze(10);
        connect(t->record().queue.data(), &QObject::destroyed, this,
                [&gone, port] { gone << port; });
    }
    QCOMPARE(elevator->queueCount(), 3);
    elevator->deleteAllQueues();
    QCOMPARE(elevator->queueCount(), 0);
    // The elevator forgets its queues at once, while their destruction may need the event loop,
    // hence the retrying compare. They go in the reverse order of creation.
    QTRY_COMPARE(gone, (QStringList{"/dev/q3", "/dev/q2", "/dev/q1"}));
}

void tst_VornElevator::registryOrderAndHolders()
{
    QObject first;
    QObject second;
    QCOMPARE(VornOpenPorts::listOpenPorts(), QStringList());
    QCOMPARE(VornOpenPorts::openPortsCount(), 0);
    QCOMPARE(VornOpenPorts::openPortInfo(QStringLiteral("COM3")), QVariant(QVariantMap()));
    VornOpenPorts::haltAllOpenPorts();
    for (const char* name : {"COM3", "/dev/ttyS1", "/dev/ttyS0"})
        QVERIFY(VornOpenPorts::registerOpenPort(QLatin1String(name), &first));
    // Sorted by name, not by registration: the slash sorts before the letter C.
    QCOMPARE(VornOpenPorts::listOpenPorts(), (QStringList{"/dev/ttyS0", "/dev/ttyS1", "COM3"}));
    // The first holder keeps the port. A second registration is refused, and unregistering by
    // someone who is not the holder changes nothing.
    QVERIFY(!VornOpenPorts::registerOpenPort(QStringLiteral("COM3"), &second));
    VornOpenPorts::unregisterOpenPort(QStringLiteral("COM3"), &second);
    QVERIFY(VornOpenPorts::isPortOpen(QStringLiteral("COM3")));
    // A holder that is a plain QObject gives false, while an unknown port gives an empty map, so
    // the two cases can be told apart.
    QCOMPARE(VornOpenPorts::openPortInfo(QStringLiteral("COM3")), QVariant(false));
    for (const char* name : {"COM3", "/dev/ttyS1", "/dev/ttyS0"})
        VornOpenPorts::unregisterOpenPort(QLatin1String(name), &first);
    QCOMPARE(VornOpenPorts::openPortsCount(), 0);
}

void tst_VornElevator::goneHolders()
{
    auto* holder = new QObject;
    QVERIFY(VornOpenPorts::registerOpenPort(QStringLiteral("/dev/gone"), holder));
    delete holder;
    QVERIFY(VornOpenPorts::listOpenPorts().isEmpty());
    // The entry outlives its holder: it drops out of the list but still counts, and the port still
    // reads as open. A new holder may nevertheless take it over, and its unregistering finally
    // removes the entry.
    QCOMPARE(VornOpenPorts::openPortsCount(), 1);
    QVERIFY(VornOpenPorts::isPortOpen(QStringLiteral("/dev/gone")));
    QCOMPARE(VornOpenPorts::openPortInfo(QStringLiteral("/dev/gone")), QVariant(false));
    QObject next;
    QVERIFY(VornOpenPorts::registerOpenPort(QStringLiteral("/dev/gone"), &next));
    VornOpenPorts::unregisterOpenPort(QStringLiteral("/dev/gone"), &next);
    QCOMPARE(VornOpenPorts::openPortsCount(), 0);
}

QTEST_GUILESS_MAIN(tst_VornElevator)
#include "tst_vornelevator.moc"
