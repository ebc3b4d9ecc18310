#include <QtTest>

#include <QDataStream>
#include <QTcpSocket>
#include <QtEndian>

#include "freetcpport.h"
#include "servicetree.h"

namespace {

using Watches = QList<QPair<QString, QString>>;

constexpr int kWaitMs = 15000;

// A debugger front end: frames of a little-endian length and a Qt data
// stream (version 12) that starts with the command code.
class FrontEnd
{
public:
    bool connectTo(const QString& host, quint16 port)
    {
        m_buffer.clear();
        socket.connectToHost(host, port);
        return socket.waitForConnected(kWaitMs);
    }

    template <typename Fill>
    void send(qint32 code, Fill fill)
    {
        QByteArray payload;
        QDataStream stream(&payload, QIODevice::WriteOnly);
        stream.setVersion(12);
        stream << code;
        fill(stream);
        sendRaw(payload.size(), payload);
    }
    void send(qint32 code) { send(code, [](QDataStream&) {}); }

    void sendRaw(qint32 length, const QByteArray& payload)
    {
        QByteArray head(4, '\0');
        qToLittleEndian(length, head.data());
        socket.write(head + payload);
        socket.flush();
    }

    // The next packet with that code; others (the real-time watch packets
    // of the timer) are passed over.
    QByteArray expect(qint32 code)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < kWaitMs) {
            while (m_buffer.size() >= 4) {
                const qint32 length = qFromLittleEndian<qint32>(m_buffer.constData());
                if (m_buffer.size() < 4 + length)
                    break;
                const QByteArray payload = m_buffer.mid(4, length);
                m_buffer.remove(0, 4 + length);
                if (codeOf(payload) == code)
                    return payload;
            }
            if (socket.state() != QAbstractSocket::ConnectedState && !socket.bytesAvailable())
                return QByteArray();
            socket.waitForReadyRead(100);
            m_buffer += socket.readAll();
        }
        return QByteArray();
    }

    static qint32 codeOf(const QByteArray& payload)
    {
        QDataStream stream(payload);
        stream.setVersion(12);
        qint32 code = 0;
        stream >> code;
        return code;
    }

    QTcpSocket socket;

private:
    QByteArray m_buffer;
};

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

Watches readWatches(const QByteArray& payload)
{
    QDataStream stream(payload);
    stream.setVersion(12);
    qint32 code = 0;
    Watches watches;
    stream >> code >> watches;
    return watches;
}

// Connects until `served` says the host took this front end: the previous
// one's link may still be ending, for as long as a loaded machine takes.
// False when a connection is refused or the time is up.
template <typename Served>
bool connectServed(FrontEnd& front, quint16 port, Served served)
{
    const QDeadlineTimer deadline(kWaitMs);
    while (!deadline.hasExpired()) {
        if (!front.connectTo(QStringLiteral("127.0.0.1"), port))
            return false;
        if (served())
            return true;
        front.socket.abort();
        QTest::qWait(10);
    }
    return false;
}

// The connection that hears the timer's packets is the accepted one.
bool connectAccepted(FrontEnd& front, quint16 port)
{
    return connectServed(front, port, [&front] { return !front.expect(13).isEmpty(); });
}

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
    void oversizedFrameClosesTheLink();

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

    front.send(1, [](QDataStream& s) { s << qint32(6); });
    QDataStream listed(front.expect(11));
    listed.setVersion(12);
    qint32 code = 0;
    QList<qint32> lines;
    listed >> code >> lines;
    QCOMPARE(lines, QList<qint32>{6});

    front.send(3);
    QVERIFY(m_service->waitFor(QStringLiteral("выполнен скрипт init: успеx")));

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
    front.send(2, [](QDataStream& s) { s << Watches{{QStringLiteral("n * 10 + 7"), QString()}, {QStringLiteral("nope.x"), QString()}}; });
    QCOMPARE(readWatches(front.expect(2)),
             (Watches{{QStringLiteral("n * 10 + 7"), QStringLiteral("7")}, {QStringLiteral("nope.x"), QStringLiteral("undefined")}}));

    front.send(2, [](QDataStream& s) { s << Watches{{QStringLiteral("x"), QString()}}; });
    QCOMPARE(readWatches(front.expect(2)), (Watches{{QStringLiteral("x"), QStringLiteral("undefined")}}));
    front.send(5);
    const Pause stepped = readPause(front.expect(10));
    QCOMPARE(stepped.line, 3);
    QCOMPARE(stepped.watches, (Watches{{QStringLiteral("x"), QStringLiteral("0")}}));

    front.send(7);
    QCOMPARE(readPause(front.expect(10)).line, 5);

    front.send(3);
    QVERIFY(http.waitForReadyRead(kWaitMs));
    QByteArray answer = http.readAll();
    while (!answer.endsWith("tick 1") && http.waitForReadyRead(kWaitMs))
        answer += http.readAll();
    QVERIFY2(answer.endsWith("tick 1"), answer.constData());
}

void tst_RemoteDebugger::secondFrontEndIsRefused()
{
    FrontEnd first;
    QVERIFY(connectAccepted(first, m_port));
    FrontEnd second;
    QVERIFY(second.connectTo(QStringLiteral("127.0.0.1"), m_port));
    QVERIFY(second.socket.state() == QAbstractSocket::UnconnectedState || second.socket.waitForDisconnected(kWaitMs));
    QVERIFY(!first.expect(13).isEmpty());
    QCOMPARE(first.socket.state(), QAbstractSocket::ConnectedState);
}

// Each front end that leaves frees the port for the next one, also when
// the next comes back while the last link is still ending.
void tst_RemoteDebugger::frontEndsComeBackOneAfterAnother()
{
    for (int i = 0; i < 60; ++i) {
        FrontEnd front;
        const bool served = connectServed(front, m_port, [&front] {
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
    QCOMPARE(other.error(), QAbstractSocket::ConnectionRefusedError);
}

void tst_RemoteDebugger::oversizedFrameClosesTheLink()
{
    FrontEnd front;
    QVERIFY(connectAccepted(front, m_port));
    front.sendRaw(0x7fffffff, "xx");
    QVERIFY(front.socket.state() == QAbstractSocket::UnconnectedState || front.socket.waitForDisconnected(kWaitMs));
    QVERIFY(m_service->waitFor(QStringLiteral("недопустимая длина пакета отладчика")));
}

QTEST_GUILESS_MAIN(tst_RemoteDebugger)
#include "tst_remotedebugger.moc"
