/*
 * Starts a post with debugger attributes in its configuration and looks at what the start leaves
 * behind: a controller among the post's children, the agent on its engine, the post's status and
 * the log. postWith() puts the attributes into the XML and runs init(), so the tests see the post
 * after its start-up call has returned.
 */
#include <QtTest>

#include <QTcpServer>

#include "freetcpport.h"
#include "posthost.h"
#include "scriptprofileragent.h"
#include "vorndebugcontroller.h"
#include "vornlog.h"
#include "vornstatus.h"

// How a post's start-up sets up its remote debugger from the configuration:
// which ports start one, its name, the agent left on the engine, a taken
// port, and the controller going with the engine.
class tst_VornPostDebugger : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void port_data();
    void port();
    void profilerWinsWithoutWait();
    void takenPortIsReported();
    void waitHoldsTheInitHandlerBack();
    void haltRemovesTheController();

private:
    VornPost* postWith(const QString& attributes);

    PostHost m_host;
    // Each test's post listens on it in turn.
    FreeTcpPort m_debugPort;
};

void tst_VornPostDebugger::init()
{
    setLogThreshold(2);
    // Port 0 would switch the debugger off, as the 'zero' row shows, so the tests cannot go on
    // with it.
    QVERIFY(m_debugPort.port() != 0);
    QVERIFY(m_host.startServer());
    PostHost::writeFile(QStringLiteral("stuff/d/init.js"), "var started = true;\n");
}

void tst_VornPostDebugger::cleanup()
{
    m_host.stop();
}

VornPost* tst_VornPostDebugger::postWith(const QString& attributes)
{
    VornPost* post = m_host.makePost(
        QStringLiteral("<post objectName='d' defDirs='stuff@d' %1><handlers init='init.js'/></post>").arg(attributes).toUtf8());
    post->init();
    return post;
}

void tst_VornPostDebugger::port_data()
{
    QTest::addColumn<int>("configured");
    QTest::addColumn<bool>("started");
    const int port = m_debugPort.port();
    QTest::newRow("a port") << port << true;
    // For port 5000 the configured value would be 70536, and 70536 & 0xFFFF is 5000 again.
    QTest::newRow("low 16 bits are the port") << 65536 + port << true;
    QTest::newRow("low 16 bits zero") << 65536 << false;
    QTest::newRow("zero") << 0 << false;
    // The low 16 bits of -5 are 65531, a usable port, so the sign has to be judged on the whole
    // value before it is cut down.
    QTest::newRow("negative") << -5 << false;
}

void tst_VornPostDebugger::port()
{
    QFETCH(int, configured);
    QFETCH(bool, started);
    VornPost* post = postWith(QStringLiteral("debugPort='%1'").arg(configured));
    auto* controller = post->findChild<VornDebugController*>();
    QCOMPARE(controller != nullptr, started);
    // The post starts fully whether or not it gets a controller.
    QCOMPARE(post->statusInt(), int(VornStatus::Initialized));
    if (!started)
        return;
    // Cut down as the post does it: the controller's name and its port use the short value, not
    // the configured one.
    const quint16 port = quint16(configured & 0xFFFF);
    QCOMPARE(controller->objectName(), QStringLiteral("d_DebugController_%1").arg(port));
    QVERIFY(controller->isListening());
    QCOMPARE(controller->serverPort(), port);
}

void tst_VornPostDebugger::profilerWinsWithoutWait()
{
    VornPost* post = postWith(QStringLiteral("debugPort='%1' profiling='1'").arg(m_debugPort.port()));
    QVERIFY(post->findChild<VornDebugController*>());
    // An engine holds one agent at a time. With both features on, the controller exists but the
    // profiler's agent is the one installed.
    QVERIFY(dynamic_cast<ScriptProfilerAgent*>(post->scriptEngine()->agent()));
}

void tst_VornPostDebugger::takenPortIsReported()
{
    QTcpServer taken;
    // Port 0 lets the system choose a free port, which stays taken until this server goes out of
    // scope.
    QVERIFY(taken.listen(QHostAddress::LocalHost, 0));
    VornPost* post = postWith(QStringLiteral("debugPort='%1'").arg(taken.serverPort()));
    // The controller is kept even though it could not listen, and the failure does not stop the
    // post from starting.
    QVERIFY(!post->findChild<VornDebugController*>()->isListening());
    QVERIFY2(m_host.logHas(QStringLiteral("ошибка запуска сервера: ")), qPrintable(m_host.logSince()));
    QCOMPARE(post->statusInt(), int(VornStatus::Initialized));
}

void tst_VornPostDebugger::waitHoldsTheInitHandlerBack()
{
    VornPost* post = postWith(QStringLiteral("debugPort='%1' debugWait='TRUE'").arg(m_debugPort.port()));
    // init() returns without having finished: the post stays in Initializing while it waits for a
    // debugger. The upper-case 'TRUE' is accepted as well.
    QCOMPARE(post->statusInt(), int(VornStatus::Initializing));
    QVERIFY(m_host.logHas(QStringLiteral("ожидать 60 сек соединения с отладчиком на порту")));
    // init.js would set this variable; unset, it reads as false, so the handler has not run.
    QVERIFY(!post->scriptEngine()->globalObject().property(QStringLiteral("started")).toBool());
}

void tst_VornPostDebugger::haltRemovesTheController()
{
    VornPost* post = postWith(QStringLiteral("debugPort='%1'").arg(m_debugPort.port()));
    QPointer<VornDebugController> controller = post->findChild<VornDebugController*>();
    QVERIFY(controller);
    post->halt();
    // The QPointer is null straight after halt(), with no event loop in between, so the controller
    // is deleted within the call.
    QVERIFY(!controller);
    QVERIFY(m_host.logHas(QStringLiteral("удалить объект d_DebugController_")));
}

VORN_POST_TEST_MAIN(tst_VornPostDebugger)
#include "tst_vornpostdebugger.moc"
