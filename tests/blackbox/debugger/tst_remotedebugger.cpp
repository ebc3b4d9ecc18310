/*
 * Runs one host whose post waits for a debugger, and drives it over the debug port while an HTTP
 * request hangs on a breakpoint. The tests share that host and port, and their order matters:
 * session() must come first, since it meets the pause on load and lets the init script finish,
 * while the later tests only check who may connect and when. Replies are matched by packet code,
 * so each step sends a command and then waits for the packet that answers it.
 */
#include <QtTest>

#include "debuggerfrontend.h"
#include "freetcpport.h"
#include "servicetree.h"

namespace {

using Watches = DebuggerFrontEnd::Watches;
using FrontEnd = DebuggerFrontEnd;

constexpr int kWaitMs = DebuggerFrontEnd::kWaitMs;

struct Pause
{
    QString source;
    QString message;
    qint32 line = -1;
    QList<qint32> breakpoints;
    Watches watches;
};

Pause readPause(const QByteArray& payload)
{
    Pause pause;
    QDataStream stream(payload);
    stream.setVersion(12);
    qint32 code = 0;
    Watches realTime;
    bool pauseOnLoad = false;
    bool realTimeEnabled = false;
    stream >> code >> pause.source >> pause.message >> pause.line >> pause.breakpoints >> pause.watches >> realTime
        >> pauseOnLoad >> realTimeEnabled;
    return pause;
}

// The tests depend on this layout. Pauses count lines from 0: "var x" is 2, "return" is 3 and
// tick() is 5. Breakpoints count from 1, so the one in tick() is 6. Adding or moving a line shifts
// all these numbers.
const char kInit[] =
    "var counter = 0;\n"
    "function step(n) {\n"
    "  var x = n * 2;\n"
    "  return x + 1;\n"
    "}\n"
    "function tick() { counter = step(counter); return counter; }\n";

} // namespace

// A post that waits for its debugger: a front end connects, the init
// handler pauses at its first statement, a breakpoint set there is hit by
// a request, the front end steps, reads watches, evaluates and continues.
class tst_RemoteDebugger : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void session();
    void secondFrontEndIsRefused();
    void frontEndsComeBackOneAfterAnother();
    void otherAddressesAreNotListenedOn();

private:
    ServiceTree* m_service = nullptr;
    FreeTcpPort m_reservedPort;
    quint16 m_port = 0;
};

void tst_RemoteDebugger::initTestCase()
{
    m_service = new ServiceTree;
    QVERIFY(m_service->isReady());
    m_port = m_reservedPort.port();
    QVERIFY(m_port != 0);
    const QByteArray post = QStringLiteral("  <post objectName=\"dbg\" defDirs=\"stuff@dbg\" debugPort=\"%1\" debugWait=\"true\">\n"
                                           "    <handlers init=\"init.js\" cmd=\"cmd.js\"/>\n  </post>\n")
                                .arg(m_port)
                                .toUtf8();
    m_service->useConfig(ServiceTree::config({post}));
    m_service->writeScript(QStringLiteral("dbg"), QStringLiteral("init.js"), QString::fromLatin1(kInit));
    m_service->writeScript(QStringLiteral("dbg"), QStringLiteral("cmd.js"),
                           QStringLiteral("function ans(http) { http.respPlainText('tick ' + tick()); }\n"));
    QVERIFY2(m_service->serve(), qPrintable(m_service->output()));
    // The host must have reached its wait for a debugger before session() connects.
    QVERIFY(m_service->waitFor(QStringLiteral("ожидать 60 сек соединения с отладчиком на порту %1").arg(m_port)));
}

void tst_RemoteDebugger::cleanupTestCase()
{
    delete m_service;
}

void tst_RemoteDebugger::session()
{
    FrontEnd front;
    QVERIFY(front.connectTo(QStringLiteral("127.0.0.1"), m_port));
    const Pause onLoad = readPause(front.expect(10));
    QVERIFY2(onLoad.message.startsWith(QLatin1String("script: ")), qPrintable(onLoad.message));
    QVERIFY(onLoad.message.endsWith(QLatin1String("is loaded: ./init.js")));
    QCOMPARE(onLoad.line, 0);
    QVERIFY(onLoad.source.contains(QLatin1String("function step(n)")));
    // The cmd script that the request loads runs through.
    front.send(8, [](QDataStream& s) { s << false; });

    // Sets the breakpoint while init is still paused, so it is in place before any request can
    // call tick(). Packet 11 returns the resulting list.
    front.send(1, [](QDataStream& s) { s << qint32(6); });
    QDataStream listed(front.expect(11));
    listed.setVersion(12);
    qint32 code = 0;
    QList<qint32> lines;
    listed >> code >> lines;
    QCOMPARE(lines, QList<qint32>{6});

    front.send(3);
    // The request goes out only after init has finished, when tick() and counter exist.
    QVERIFY(m_service->waitFor(QStringLiteral("выполнен скрипт init: успеx")));

    // A plain socket lets the request stay open: its answer can't come until this same thread has
    // stepped the script past the breakpoint.
    QTcpSocket http;
    http.connectToHost(QStringLiteral("127.0.0.1"), m_service->httpPort());
    QVERIFY(http.waitForConnected(kWaitMs));
    http.write("GET /dbg/ HTTP/1.1\r\nHost: x\r\n\r\n");
    http.flush();

    const Pause atBreakpoint = readPause(front.expect(10));
    QCOMPARE(atBreakpoint.line, 5);
    // The message of the first pause was emptied: an empty string now, not a
    // null one.
    QVERIFY(atBreakpoint.message.isEmpty() && !atBreakpoint.message.isNull());
    QCOMPARE(atBreakpoint.breakpoints, QList<qint32>{6});

    front.send(6);
    QCOMPARE(readPause(front.expect(10)).line, 2);
    // The values go out empty and come back filled: 0 * 10 + 7 gives 7, and an expression that
    // fails gives "undefined" without ending the session.
    front.send(2, [](QDataStream& s) { s << Watches{{QStringLiteral("n * 10 + 7"), QString()}, {QStringLiteral("nope.x"), QString()}}; });
    QCOMPARE(FrontEnd::readWatches(front.expect(2)),
             (Watches{{QStringLiteral("n * 10 + 7"), QStringLiteral("7")}, {QStringLiteral("nope.x"), QStringLiteral("undefined")}}));

    front.send(2, [](QDataStream& s) { s << Watches{{QStringLiteral("x"), QString()}}; });
    QCOMPARE(FrontEnd::readWatches(front.expect(2)), (Watches{{QStringLiteral("x"), QStringLiteral("undefined")}}));
    front.send(5);
    const Pause stepped = readPause(front.expect(10));
    QCOMPARE(stepped.line, 3);
    QCOMPARE(stepped.watches, (Watches{{QStringLiteral("x"), QStringLiteral("0")}}));

    front.send(7);
    QCOMPARE(readPause(front.expect(10)).line, 5);

    front.send(3);
    QVERIFY(http.waitForReadyRead(kWaitMs));
    QByteArray answer = http.readAll();
    // The answer can arrive in pieces, so reading goes on until the body's end is there. step(0)
    // returns 0 * 2 + 1, hence "tick 1".
    while (!answer.endsWith("tick 1") && http.waitForReadyRead(kWaitMs))
        answer += http.readAll();
    QVERIFY2(answer.endsWith("tick 1"), answer.constData());
}

void tst_RemoteDebugger::secondFrontEndIsRefused()
{
    FrontEnd first;
    QVERIFY(first.connectAccepted(QStringLiteral("127.0.0.1"), m_port));
    FrontEnd second;
    QVERIFY(second.connectTo(QStringLiteral("127.0.0.1"), m_port));
    // The refusal may already have been noticed, and waitForDisconnected() returns false on an
    // unconnected socket, so the state is checked first.
    QVERIFY(second.socket.state() == QAbstractSocket::UnconnectedState || second.socket.waitForDisconnected(kWaitMs));
    // connectAccepted() used up one packet 13, so this takes a further one, showing that the first
    // link still works.
    QVERIFY(!first.expect(13).isEmpty());
    QCOMPARE(first.socket.state(), QAbstractSocket::ConnectedState);
}

// Each front end that leaves frees the port for the next one, also when
// the next comes back while the last link is still ending.
void tst_RemoteDebugger::frontEndsComeBackOneAfterAnother()
{
    // Leaving and returning at once, many times over, makes it likely that some round meets a link
    // that is still ending. Only the arrival of packet 11 counts, not its list.
    for (int i = 0; i < 60; ++i) {
        FrontEnd front;
        const bool served = front.connectServed(QStringLiteral("127.0.0.1"), m_port, [&front] {
            front.send(1, [](QDataStream& s) { s << qint32(6); });
            return !front.expect(11).isEmpty();
        });
        front.socket.abort();
        QVERIFY2(served, qPrintable(QStringLiteral("front end %1").arg(i + 1)));
    }
}

void tst_RemoteDebugger::otherAddressesAreNotListenedOn()
{
    QTcpSocket other;
    other.connectToHost(QStringLiteral("127.0.0.2"), m_port);
    QVERIFY(!other.waitForConnected(kWaitMs));
    // A refusal, unlike a timeout, shows that nothing listens on this other loopback address; a
    // listener bound to all addresses would have accepted.
    QCOMPARE(other.error(), QAbstractSocket::ConnectionRefusedError);
}

QTEST_GUILESS_MAIN(tst_RemoteDebugger)
#include "tst_remotedebugger.moc"
