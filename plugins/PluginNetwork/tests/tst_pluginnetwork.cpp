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
    void eitherFormByOneName_data();
    void eitherFormByOneName();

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

void tst_PluginNetwork::eitherFormByOneName_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("expected");
    const QString udp = QStringLiteral("var u = new VORNUdpRecv('u');");
    const QString webSocket = QStringLiteral(
        "var s = new VORNWebSocketServer('s'); s.listen_addr = '127.0.0.1'; s.listen_port = 0; s.serverStart();"
        "var c = new VORNWebSocketClient('c');");
    QTest::newRow("bind, a text") << udp + "[u.bind('127.0.0.1', 0), u.listen_addr].join('|')" << "true|127.0.0.1";
    QTest::newRow("bind, an address object")
        << "if (typeof QHostAddress != 'function') post.install('QHostAddress');" + udp
               + "[u.bind(new QHostAddress('127.0.0.1'), 0), u.listen_addr].join('|')"
        << "true|127.0.0.1";
    QTest::newRow("connectToServer, a QUrl and the time-out")
        << "if (typeof QUrl != 'function') post.install('QUrl');" + webSocket
               + "c.connectToServer(new QUrl('ws://127.0.0.1:' + s.listen_port + '/'), 3000)"
        << "true";
    QTest::newRow("connectToServer, a URL text and the time-out")
        << webSocket + "c.connectToServer('ws://127.0.0.1:' + s.listen_port + '/', 3000)" << "true";
    QTest::newRow("connectToServer, a host and its port") << webSocket + "c.connectToServer('127.0.0.1', s.listen_port)"
                                                          << "true";
}

// A value that converts to either of two forms alike (an address object, a
// QUrl) reaches the one member that reads it, not an ambiguous call.
void tst_PluginNetwork::eitherFormByOneName()
{
    QFETCH(QString, code);
    QTEST(m_net.run(code).toString(), "expected");
}

VORN_POST_TEST_MAIN(tst_PluginNetwork)
#include "tst_pluginnetwork.moc"
