#include <QtTest>

#include <QProcess>
#include <QStandardPaths>

#include <sys/socket.h>
#include <unistd.h>

#include "debuggerfrontend.h"
#include "freetcpport.h"
#include "servicetree.h"

namespace {

using Watches = DebuggerFrontEnd::Watches;

constexpr int kWaitMs = DebuggerFrontEnd::kWaitMs;
constexpr uint kNobody = 65534;

const char kLoopback[] = "127.0.0.1";
const char kSecret[] = "host-only";
// What the refused peer's expression would leave in the log had it run.
const char kRanMark[] = "evaluated for the peer";

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

QByteArray framed(const char* payloadHex)
{
    return DebuggerFrontEnd::frame(hex(payloadHex));
}

QByteArray watchFrame(const Watches& watches)
{
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    stream.setVersion(12);
    stream << qint32(2) << watches;
    return DebuggerFrontEnd::frame(payload);
}

// A post "web" that answers every request, and a post "dbg" with a debug
// port and the attributes given, whose engine holds a secret.
bool serveDebugged(ServiceTree& tree, quint16 port, const QString& debugAttributes = QString())
{
    const QByteArray debugged = QStringLiteral("  <post objectName=\"dbg\" defDirs=\"stuff@dbg\" debugPort=\"%1\" %2>\n"
                                               "    <handlers init=\"init.js\"/>\n  </post>\n")
                                    .arg(port)
                                    .arg(debugAttributes)
                                    .toUtf8();
    tree.useConfig(ServiceTree::config({ServiceTree::postElement(QStringLiteral("web"), QStringLiteral("cmd=\"cmd.js\"")),
                                        debugged}));
    tree.writeScript(QStringLiteral("web"), QStringLiteral("init.js"), QStringLiteral("post.log('i', 'up');\n"));
    tree.writeScript(QStringLiteral("web"), QStringLiteral("cmd.js"),
                     QStringLiteral("function ans(http) { http.respPlainText('alive ' + http.path); }\n"));
    tree.writeScript(QStringLiteral("dbg"), QStringLiteral("init.js"),
                     QStringLiteral("var secret = '%1';\n").arg(QLatin1String(kSecret)));
    return tree.serve();
}

bool answers(ServiceTree& tree, const QString& path)
{
    return ServiceTree::bodyOf(tree.get(path)) == "alive " + path.mid(4).toUtf8();
}

// A front end of the host's own user is taken and has its watch evaluated.
bool servesOwnFrontEnd(const QString& host, quint16 port)
{
    DebuggerFrontEnd front;
    return front.connectServed(host, port, [&front] {
        front.sendWatches({{QStringLiteral("secret"), QString()}});
        return DebuggerFrontEnd::readWatches(front.expect(2)) == Watches{{QStringLiteral("secret"), QLatin1String(kSecret)}};
    });
}

// A host of its own on a port of its own, and a front end it took: the log
// writes a line repeated soon after only as a count later.
struct OwnHost
{
    bool start()
    {
        return port.port() != 0 && tree.isReady() && serveDebugged(tree, port.port())
            && front.connectAccepted(QLatin1String(kLoopback), port.port());
    }

    FreeTcpPort port;
    ServiceTree tree;
    DebuggerFrontEnd front;
};

} // namespace

// Peers of a post's debug port that send what no front end does, slowly,
// half of it, or as another user: each link is closed or refused with a
// log line, and the host goes on answering its other post and serving a
// front end of its own user.
class tst_DebuggerHostile : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void malformedPackets_data();
    void malformedPackets();
    void halfClosedInsideAFrame();
    void slowPeer();
    void frontEndThatNeverReads();
    void peerOfAnotherUser_data();
    void peerOfAnotherUser();

private:
    ServiceTree* m_service = nullptr;
    FreeTcpPort m_reservedPort;
};

void tst_DebuggerHostile::initTestCase()
{
    QVERIFY(m_reservedPort.port() != 0);
    m_service = new ServiceTree;
    QVERIFY(m_service->isReady());
    QVERIFY2(serveDebugged(*m_service, m_reservedPort.port()), qPrintable(m_service->output()));
}

void tst_DebuggerHostile::cleanupTestCase()
{
    delete m_service;
}

void tst_DebuggerHostile::malformedPackets_data()
{
    const QString pastEnd = QStringLiteral("длина или число элементов больше, чем несет пакет отладчика: соединение закрыто");
    const QString badLength = QStringLiteral("недопустимая длина пакета отладчика: соединение закрыто");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("logged");
    // The host aborted on this one (std::bad_alloc in the link thread).
    QTest::newRow("12-byte frame: watch list of 2^31-1 pairs") << framed("00000002 7fffffff") << pastEnd;
    QTest::newRow("real-time list of 2^32-1 pairs") << framed("0000000c ffffffff 00000000") << pastEnd;
    QTest::newRow("list one pair short") << framed("00000002 00000002 00000000 00000000") << pastEnd;
    QTest::newRow("text longer than the frame") << framed("00000002 00000001 7ffffffe 00000000") << pastEnd;
    QTest::newRow("odd text length")
        << framed("00000002 00000001 00000003 00610062")
        << QStringLiteral("нечетная длина строки в пакете отладчика: соединение закрыто");
    QTest::newRow("negative frame length") << hex("ffffffff 00000002") << badLength;
    QTest::newRow("frame above the limit") << hex("01001000 00000003") << badLength;
    QTest::newRow("largest frame length") << hex("ffffff7f 7878") << badLength;
    QTest::newRow("valid frame, then a bad one") << framed("00000001 00000006") + framed("00000002 7fffffff") << pastEnd;
}

// A host of its own for each.
void tst_DebuggerHostile::malformedPackets()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, logged);
    OwnHost host;
    QVERIFY2(host.start(), qPrintable(host.tree.output()));
    host.front.socket.write(bytes);
    host.front.socket.flush();
    QVERIFY(host.front.waitClosed());
    QVERIFY2(host.tree.waitFor(QRegularExpression::escape(logged)), qPrintable(host.tree.output().right(2000)));
    QVERIFY(answers(host.tree, QStringLiteral("/web/after-malformed")));
    QVERIFY(servesOwnFrontEnd(QLatin1String(kLoopback), host.port.port()));
}

// A peer that stops inside a frame and shuts its sending side: the link
// ends there, and the next front end is served.
void tst_DebuggerHostile::halfClosedInsideAFrame()
{
    DebuggerFrontEnd front;
    QVERIFY(front.connectAccepted(QLatin1String(kLoopback), m_reservedPort.port()));
    front.socket.write(hex("64000000 00000002 00000001 0000"));
    QVERIFY(front.socket.waitForBytesWritten(kWaitMs));
    QCOMPARE(::shutdown(int(front.socket.socketDescriptor()), SHUT_WR), 0);
    QVERIFY(front.waitClosed());
    QVERIFY(answers(*m_service, QStringLiteral("/web/after-half-close")));
    QVERIFY(servesOwnFrontEnd(QLatin1String(kLoopback), m_reservedPort.port()));
}

// A frame sent a byte at a time: the host answers its other post between
// every two bytes, and the watch once the frame is whole.
void tst_DebuggerHostile::slowPeer()
{
    DebuggerFrontEnd front;
    QVERIFY(front.connectAccepted(QLatin1String(kLoopback), m_reservedPort.port()));
    const QByteArray bytes = watchFrame({{QStringLiteral("secret.length"), QString()}});
    for (int i = 0; i < bytes.size(); ++i) {
        front.socket.write(bytes.mid(i, 1));
        QVERIFY(front.socket.waitForBytesWritten(kWaitMs));
        QVERIFY2(answers(*m_service, QStringLiteral("/web/byte%1").arg(i)), qPrintable(QString::number(i)));
    }
    QCOMPARE(DebuggerFrontEnd::readWatches(front.expect(2)),
             (Watches{{QStringLiteral("secret.length"), QString::number(qstrlen(kSecret))}}));
}

// A front end that asks for watches of a megabyte each and reads none of
// the answers: past 16 MiB waiting for it the link is closed with a log
// line, while the other post answers; the next front end is served.
// Before: the host kept every answer, 2 MiB more a request.
void tst_DebuggerHostile::frontEndThatNeverReads()
{
    constexpr int kMostRequests = 64;
    const QString closed = QStringLiteral("отладчик не читает пакеты, не отправлено больше 16777216 байт: соединение закрыто");
    OwnHost host;
    QVERIFY2(host.start(), qPrintable(host.tree.output()));
    ServiceTree& tree = host.tree;
    DebuggerFrontEnd& front = host.front;
    // From here the test's side holds what it was sent unread: the host's
    // answers stay in the kernel's buffers and its own.
    front.socket.setReadBufferSize(64 * 1024);
    const QByteArray request = watchFrame({{QStringLiteral("new Array(1 << 20).join('x')"), QString()}});
    for (int sent = 0; sent < kMostRequests && !tree.output().contains(closed); ++sent) {
        front.socket.write(request);
        QVERIFY(front.socket.waitForBytesWritten(kWaitMs) || front.socket.state() != QAbstractSocket::ConnectedState);
        QVERIFY2(answers(tree, QStringLiteral("/web/request%1").arg(sent)), qPrintable(QString::number(sent)));
    }
    QVERIFY2(tree.waitFor(QRegularExpression::escape(closed)), qPrintable(tree.output().right(2000)));
    QVERIFY(answers(tree, QStringLiteral("/web/after-unread")));
    QVERIFY(servesOwnFrontEnd(QLatin1String(kLoopback), host.port.port()));
}

void tst_DebuggerHostile::peerOfAnotherUser_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("warning");
    QTest::newRow("loopback") << "" << kLoopback << "";
    QTest::newRow("IPv6 loopback") << "debugAddress=\"::1\"" << "::1" << "";
    QTest::newRow("all addresses, no allow list")
        << "debugAddress=\"0.0.0.0\"" << kLoopback
        << "отладчик слушает адрес 0.0.0.0: список debugAllow пуст, соединения с других машин будут отклонены";
    QTest::newRow("all addresses, loopback allowed")
        << "debugAddress=\"0.0.0.0\" debugAllow=\"127.0.0.1\"" << kLoopback
        << "отладчик слушает адрес 0.0.0.0: соединения с других машин принимаются только с адресов 127.0.0.1";
}

// A process of user nobody connects and sends one watch expression: it is
// refused before the host reads a byte of it, on every kind of listener,
// and the allow list does not let a user of this machine in.
void tst_DebuggerHostile::peerOfAnotherUser()
{
    QFETCH(QString, attributes);
    QFETCH(QString, host);
    QFETCH(QString, warning);
    if (::geteuid() != 0)
        QSKIP("becoming a peer of another user (nobody) takes root");
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty())
        QSKIP("setpriv is not installed");
    FreeTcpPort port;
    QVERIFY(port.port() != 0);
    ServiceTree tree;
    QVERIFY(tree.isReady());
    QVERIFY2(serveDebugged(tree, port.port(), attributes), qPrintable(tree.output()));
    if (!warning.isEmpty())
        QVERIFY2(tree.waitFor(QRegularExpression::escape(warning)), qPrintable(tree.output()));

    // The peer writes its frame and prints what the host sends back until
    // the host closes (or 10 s pass); the log line of the refusal shows it
    // did connect.
    QProcess peer;
    peer.setWorkingDirectory(QStringLiteral("/"));
    peer.start(setpriv, {QStringLiteral("--reuid=%1").arg(kNobody), QStringLiteral("--regid=%1").arg(kNobody),
                         QStringLiteral("--clear-groups"), QStringLiteral("bash"), QStringLiteral("-c"),
                         QStringLiteral("exec 3<>\"/dev/tcp/$0/$1\" || exit 2; cat >&3; timeout 10 cat <&3"), host,
                         QString::number(port.port())});
    QVERIFY(peer.waitForStarted(kWaitMs));
    peer.write(watchFrame({{QStringLiteral("post.log('i', '%1'), secret").arg(QLatin1String(kRanMark)), QString()}}));
    peer.closeWriteChannel();
    // The host closes a refused peer's connection unread, which resets it:
    // the exit code of the reading cat says nothing.
    QVERIFY(peer.waitForFinished(kWaitMs + 10000));
    QCOMPARE(peer.readAllStandardOutput(), QByteArray());
    const QString refused = QStringLiteral("отказ в соединении с отладчиком: %1 (процесс пользователя %2)").arg(host).arg(kNobody);
    QVERIFY2(tree.waitFor(QRegularExpression::escape(refused)), qPrintable(tree.output().right(2000)));

    QVERIFY(servesOwnFrontEnd(host, port.port()));
    QVERIFY(answers(tree, QStringLiteral("/web/after-other-user")));
    QVERIFY(!tree.output().contains(QLatin1String(kRanMark)));
}

QTEST_GUILESS_MAIN(tst_DebuggerHostile)
#include "tst_debuggerhostile.moc"
