/*
 * Looks at the serial ports through the script's `server` object while two kinds of use run side
 * by side. Each test starts with a new post and two devices: one echoes for a task queue, the
 * other stays silent for a Serial. useBothKinds() brings both into use, and the tests then list
 * them, stop them or let the queue go idle.
 */
#include <QtTest>

#include "posthost.h"
#include "ptydevice.h"
#include "vornlog.h"
#include "vornserialclocks.h"

// What the server does with the serial ports, as a post script sees it: the
// ports in use with their counters, stopping every exchange, and the
// removal of an idle queue.
class tst_SerialServer : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void portsInUse();
    void clearElevatorStopsEverything();
    void idleQueueReachesScripts();

private:
    // A task queue on the first device, a Serial on the second.
    void useBothKinds();

    PostHost m_post;
    PtyDevice* m_queued = nullptr;
    PtyDevice* m_direct = nullptr;
};

void tst_SerialServer::init()
{
    setLogThreshold(0);
    QVERIFY(m_post.startScriptPost(QStringLiteral("serial"), PostHost::kScriptHelpers));
    m_queued = new PtyDevice(PtyDevice::echo);
    m_direct = new PtyDevice(nullptr);
    m_post.run(QStringLiteral("var queued = '%1', direct = '%2';").arg(m_queued->path(), m_direct->path()));
}

void tst_SerialServer::cleanup()
{
    // The post goes first, so its ports are finished before the devices behind them are deleted.
    m_post.stop();
    delete m_queued;
    delete m_direct;
    VornSerialClocks::setDivisor(1);
}

// Returns once the task has been performed. The echoed 'x' is the one byte the task waits for, so
// the queue has one good exchange on its counter.
void tst_SerialServer::useBothKinds()
{
    m_post.run(QStringLiteral("var t = new SerialTaskWrap(); t.portName = queued; t.writeString = 'x';"
                              "t.cntBytesToRead = 1; var done = false; t.performed.connect(function () { done = true; });"
                              "t.perform(); var s = new Serial(); s.open(direct);"));
    QVERIFY(m_post.waitFor(QStringLiteral("done")));
}

void tst_SerialServer::portsInUse()
{
    // The result is an object with a length, not an array, so with no ports in use its JSON is
    // exactly this.
    QCOMPARE(m_post.attempt(QStringLiteral("JSON.stringify(server.info('serials', scriptEngine))")), QStringLiteral("{\"length\":0}"));
    useBothKinds();
    // The queue comes first with elevator true and one exchange in ok, then the direct port with
    // elevator false and no errors.
    QCOMPARE(m_post.attempt(QStringLiteral("var i = server.info('serials', scriptEngine); [i.length, i[0].port == queued, i[0].elevator,"
                                           " i[0].counters.ok, i[1].port == direct, i[1].elevator,"
                                           " i[1].counters.er].join()")),
             QStringLiteral("2,true,true,1,true,false,0"));
    QCOMPARE(m_post.attempt(QStringLiteral("server.info('serials_info', scriptEngine).length")), QStringLiteral("2"));
    // Without the engine argument the answer is script text that lists the paths, not an object.
    QCOMPARE(m_post.attempt(QStringLiteral("server.info('serials')")),
             QStringLiteral("(['%1', '%2']);").arg(m_queued->path(), m_direct->path()));
}

void tst_SerialServer::clearElevatorStopsEverything()
{
    useBothKinds();
    // The two messages checked below are looked for at this threshold; the log is marked next, so
    // earlier lines cannot match.
    setLogThreshold(4);
    m_post.markLog();
    m_post.run(QStringLiteral("server.clearElevator()"));
    // Stopping takes a while after the command, so both the closed Serial and the empty list are
    // awaited.
    QVERIFY(m_post.waitFor(QStringLiteral("!s.isOpen && server.info('serials', scriptEngine).length == 0")));
    const QString log = m_post.logSince();
    QVERIFY(log.contains(QStringLiteral("отдана команда остановки обмена: SerialPorts 1")));
    QVERIFY(log.contains(QStringLiteral("отдана команда остановки обмена: SerialQueues 1")));
    setLogThreshold(0);
}

void tst_SerialServer::idleQueueReachesScripts()
{
    // Set before the queue exists, so that it goes idle within the wait below.
    VornSerialClocks::setDivisor(1000);
    // Connected before the queue is used, as the signal could otherwise pass unseen.
    m_post.run(QStringLiteral("var idle = ''; server.serialQueue_idle.connect(function (port) { idle = port; });"));
    useBothKinds();
    QVERIFY(m_post.waitFor(QStringLiteral("idle == queued")));
    // Only the idle queue is removed; the open Serial is still listed.
    QCOMPARE(m_post.attempt(QStringLiteral("server.info('serials', scriptEngine).length")), QStringLiteral("1"));
}

VORN_POST_TEST_MAIN(tst_SerialServer)
#include "tst_serialserver.moc"
