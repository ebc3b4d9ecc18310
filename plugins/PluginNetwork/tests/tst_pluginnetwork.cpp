#include <QtTest>

#include "netposthost.h"

// The plug-in object and the script constructors it installs.
class tst_PluginNetwork : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void pluginObjectNamesItsClasses();
    void installNeedsTheEngine();
    void constructorGlobals_data();
    void constructorGlobals();
    void objectNames_data();
    void objectNames();

private:
    NetPostHost m_net;
};

namespace {

const char* const kClasses[] = {"VORNLocalServer", "VORNLocalClient", "VORNTcpServer", "VORNTcpClient", "VORNTcpScaner",
                                "VORNUdpRecv", "VORNWebSocketClient", "VORNWebSocketServer"};

} // namespace

void tst_PluginNetwork::init()
{
    QVERIFY(m_net.start());
}

void tst_PluginNetwork::cleanup()
{
    m_net.stop();
}

void tst_PluginNetwork::pluginObjectNamesItsClasses()
{
    QCOMPARE(m_net.eval(QStringLiteral("netPlugin.objectName")).toString(), QStringLiteral("plugin_Network"));
    QCOMPARE(m_net.eval(QStringLiteral("netPlugin.objects()")).toString(),
             QStringLiteral("VORNLocalClient, VORNLocalServer, VORNTcpClient, VORNTcpScaner, VORNTcpServer, "
                            "VORNUdpRecv, VORNWebSocketClient, VORNWebSocketServer"));
    QCOMPARE(m_net.eval(QStringLiteral("netPlugin.webSocketEnabled")).toBool(), true);
}

void tst_PluginNetwork::installNeedsTheEngine()
{
    VornPost* bare = m_net.host.makePost("<post objectName='bare' defDirs='stuff@bare'/>");
    bare->init();
    m_net.host.markLog();
    QScriptEngine* engine = bare->scriptEngine();
    const QScriptValue refused = m_net.install(engine, engine->newObject());
    QVERIFY(refused.isBool());
    QCOMPARE(refused.toBool(), false);
    QCOMPARE(engine->evaluate(QStringLiteral("typeof VORNTcpClient")).toString(), QStringLiteral("undefined"));
    QCOMPARE(m_net.host.logSince().count(QStringLiteral("вызвать можно только как install(scriptEngine)  - отмена")), 1);
    QVERIFY(m_net.install(engine, engine->globalObject().property(QStringLiteral("scriptEngine"))).isQObject());
    QCOMPARE(engine->evaluate(QStringLiteral("typeof VORNTcpClient")).toString(), QStringLiteral("function"));
}

void tst_PluginNetwork::constructorGlobals_data()
{
    QTest::addColumn<QString>("name");
    for (const char* name : kClasses)
        QTest::newRow(name) << QString::fromLatin1(name);
}

void tst_PluginNetwork::constructorGlobals()
{
    QFETCH(QString, name);
    QCOMPARE(m_net.eval(name + QStringLiteral(".name")).toString(), name);
    QCOMPARE(m_net.eval(name + QStringLiteral(".length")).toInt32(), 1);
    m_net.run(name + QStringLiteral(" = 5; delete ") + name + QStringLiteral(";"));
    QCOMPARE(m_net.eval(QStringLiteral("typeof ") + name).toString(), QStringLiteral("function"));
    QCOMPARE(m_net.eval(QStringLiteral("Object.keys(this).indexOf('%1')").arg(name)).toInt32(), -1);
}

void tst_PluginNetwork::objectNames_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("objectName");
    QTest::newRow("named") << "new VORNTcpClient('kassa')" << "kassa";
    QTest::newRow("without new") << "VORNTcpClient('kassa')" << "kassa";
    QTest::newRow("no argument") << "new VORNTcpClient()" << "tcpclient";
    QTest::newRow("empty text") << "new VORNTcpClient('')" << "tcpclient";
    QTest::newRow("number") << "new VORNTcpClient(5)" << "tcpclient";
    QTest::newRow("scanner") << "new VORNTcpScaner()" << "tcpscaner";
    QTest::newRow("local server") << "new VORNLocalServer()" << "localserver";
    QTest::newRow("local client") << "new VORNLocalClient()" << "localclient";
    QTest::newRow("tcp server") << "new VORNTcpServer()" << "tcpserver";
    QTest::newRow("udp") << "new VORNUdpRecv()" << "udprecv";
    QTest::newRow("websocket client") << "new VORNWebSocketClient()" << "websocketclient";
    QTest::newRow("websocket server") << "new VORNWebSocketServer('ws')" << "ws";
}

void tst_PluginNetwork::objectNames()
{
    QFETCH(QString, expression);
    QTEST(m_net.eval(QStringLiteral("(%1).objectName").arg(expression)).toString(), "objectName");
}

VORN_POST_TEST_MAIN(tst_PluginNetwork)
#include "tst_pluginnetwork.moc"
