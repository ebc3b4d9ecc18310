/*
 * Runs a script local server and a script local client against each other and compares what a send
 * on one side makes arrive on the other. A shared script creates both objects and their handlers
 * before each test; the test then starts the server, connects the client and evaluates its sends.
 * Received messages pile up as text in script arrays, which the test polls until they match or
 * time runs out.
 */
#include <QtTest>

#include "netposthost.h"

// A script local server and a script local client in one post: what the
// sends of each side deliver to the other, in every payload form. A
// ByteArray goes as its bytes, not as the map of its indices that the
// engine's own conversion makes of it.
class tst_VORNLocalServer : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void sendsToClients_data();
    void sendsToClients();
    void clientSends();

private:
    QString js(const QString& code) { return m_net.eval(code).toString(); }

    NetPostHost m_net;
};

namespace {

// show() makes a message comparable as text: strings stay as they are, bytes become hex with a
// prefix, so 'AZ' gives hex:415a. Anything else turns into JSON, so bytes delivered as a map would
// fail the comparison.
const char kScript[] =
    "var answers = [], got = [];"
    "function show(m) { if (typeof m == 'string') return m;"
    "  return m && typeof m.toHex == 'function' ? 'hex:' + m.toHex(true, '').toLowerCase() : JSON.stringify(m); }"
    "var s = new VORNLocalServer('s'); var d = -1;"
    "s.connected.connect(function (descriptor) { d = descriptor; });"
    "s.readyRead.connect(function (m, descriptor) { got.push(show(m)); });"
    "var c = new VORNLocalClient('c');"
    "c.readyRead.connect(function (m) { answers.push(show(m)); });";

} // namespace

void tst_VORNLocalServer::init()
{
    QVERIFY(m_net.start());
    m_net.eval(QLatin1String(kScript));
}

void tst_VORNLocalServer::cleanup()
{
    m_net.stop();
}

void tst_VORNLocalServer::sendsToClients_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("send");
    QTest::addColumn<QString>("expected");
    const QString bytes = QStringLiteral("var b = new ByteArray(); b.append('AZ');");
    QTest::newRow("all, text") << QString() << "s.sendAllClients('всем')" << "всем";
    QTest::newRow("all, bytes") << bytes << "s.sendAllClients(b)" << "hex:415a";
    QTest::newRow("all, raw bytes") << bytes + "s.raw = true; c.raw = true; c.bin = true;"
                                    << "s.sendAllClients(b)" << "hex:415a";
    QTest::newRow("one, text") << QString() << "s.sendClient('одному', d)" << "одному";
    QTest::newRow("one, bytes") << bytes << "s.sendClient(b, d)" << "hex:415a";
}

void tst_VORNLocalServer::sendsToClients()
{
    QFETCH(QString, setup);
    QFETCH(QString, send);
    QFETCH(QString, expected);
    m_net.eval(setup);
    QVERIFY(m_net.eval(QStringLiteral("s.serverStart()")).toBool());
    QVERIFY(m_net.eval(QStringLiteral("c.connectToServer(s.pipe_fullName, 3000)")).toBool());
    // d stays -1 until the server reports the connection. sendClient takes d as its target, so the
    // send has to wait for it.
    QTRY_VERIFY(js(QStringLiteral("String(d)")) != QLatin1String("-1"));
    m_net.eval(send);
    QTRY_COMPARE(js(QStringLiteral("answers.join('|')")), expected);
}

void tst_VORNLocalServer::clientSends()
{
    QVERIFY(m_net.eval(QStringLiteral("s.serverStart()")).toBool());
    QVERIFY(m_net.eval(QStringLiteral("c.connectToServer(s.pipe_fullName, 3000)")).toBool());
    // Bytes and text go out back to back, so the joined result also shows that they arrive as two
    // messages and in order.
    m_net.eval(QStringLiteral("var b = new ByteArray(); b.append('AZ'); c.sendMessage(b); c.sendMessage('x');"));
    QTRY_COMPARE(js(QStringLiteral("got.join('|')")), QStringLiteral("hex:415a|x"));
}

QTEST_GUILESS_MAIN(tst_VORNLocalServer)
#include "tst_vornlocalserver.moc"
