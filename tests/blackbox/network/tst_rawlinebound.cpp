#include <QtTest>

#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <csignal>

#include "servicetree.h"

// Peers that send a raw line without its end to a post's raw TCP and local
// clients and to a post's raw TCP server on the running service: the host holds
// at most the documented 16 MiB of such a line, drops the rest of it and
// goes on with the next one, while another post answers HTTP throughout.
class tst_RawLineBound : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void clientLine_data();
    void clientLine();
    void serverLine();
    void serverWholeLine_data();
    void serverWholeLine();

private:
    bool serve(const QString& post, const QString& script);
    // The host's resident memory at its peak so far (VmHWM).
    qint64 peakKb();
    // Sends bytes of 'x' in pieces while a request to the other post is
    // out; true once that was answered.
    bool feed(QIODevice& peer, qint64 bytes);
    void expectServing();

    std::unique_ptr<ServiceTree> m_tree;
};

namespace {

constexpr int kWaitMs = 30000;
constexpr int kPiece = 1 << 20;
// The 16 MiB of the line the host may hold, and what its socket reads
// ahead of the reader meanwhile (up to 13 MB here).
constexpr qint64 kGrowthKb = 40 * 1024;

const char kAlive[] = "function ans(http) { http.respPlainText('alive'); }\n";

// Logs each line with its length and first characters.
const char kClient[] = R"(post.loadPlugin('PluginNetwork');
var c = new %1('rc');
c.raw = true;
%2
c.readyRead.connect(function (m) { post.log('i', 'rc got ' + m.length + ' ' + m.substring(0, 12)); });
post.log('i', 'rc connect ' + c.connectToServer(%3, 5000));
)";

// Echoes each line.
const char kServer[] = R"(post.loadPlugin('PluginNetwork');
var s = new VORNTcpServer('rs');
s.listen_addr = '127.0.0.1';
s.raw = true;
s.stopChar = 10;
s.readyRead.connect(function (m, d) { s.sendClient(m, d); });
post.log('i', 'rs started ' + s.serverStart() + ' port ' + s.listen_port);
)";

// Answers each message with its length; the stop mark and the bound are
// set by the test.
const char kCountingServer[] = R"(post.loadPlugin('PluginNetwork');
var local = %1;
var s = local ? new VORNLocalServer('rs') : new VORNTcpServer('rs');
s.raw = true;
%2
s.maxFrameSize = 1000;
s.readyRead.connect(function (m, d) { s.sendClient('got ' + m.length + '\n', d); });
var started = local ? s.serverStart('wholeline') : (s.listen_addr = '127.0.0.1', s.serverStart());
post.log('i', 'rs started ' + started + ' at ' + (local ? s.pipe_fullName : s.listen_port) + ';');
)";

QByteArray readLine(QIODevice& peer)
{
    QElapsedTimer clock;
    clock.start();
    while (!peer.canReadLine() && clock.elapsed() < kWaitMs)
        peer.waitForReadyRead(100);
    return peer.readLine();
}

bool waitClosed(QIODevice& peer)
{
    if (auto* tcp = qobject_cast<QTcpSocket*>(&peer))
        return tcp->state() == QAbstractSocket::UnconnectedState || tcp->waitForDisconnected(kWaitMs);
    auto* pipe = qobject_cast<QLocalSocket*>(&peer);
    return pipe && (pipe->state() == QLocalSocket::UnconnectedState || pipe->waitForDisconnected(kWaitMs));
}

} // namespace

void tst_RawLineBound::init()
{
    m_tree = std::make_unique<ServiceTree>();
}

void tst_RawLineBound::cleanup()
{
    if (m_tree)
        m_tree->stop(SIGTERM);
    m_tree.reset();
}

bool tst_RawLineBound::serve(const QString& post, const QString& script)
{
    if (!m_tree->isReady() || !m_tree->install().copyPlugins({QStringLiteral("libVornPluginNetwork.so")}))
        return false;
    m_tree->addPost(QStringLiteral("hp"), QString::fromLatin1(kAlive));
    m_tree->addPost(post, QString());
    return m_tree->writeScript(post, QStringLiteral("init.js"), script) && m_tree->serve();
}

qint64 tst_RawLineBound::peakKb()
{
    QFile status(QStringLiteral("/proc/%1/status").arg(m_tree->install().process().processId()));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 2 && fields.at(0) == "VmHWM:")
            return fields.at(1).toLongLong();
    }
    return 0;
}

void tst_RawLineBound::expectServing()
{
    QCOMPARE(ServiceTree::bodyOf(m_tree->get(QStringLiteral("/hp/"))), QByteArray("alive"));
}

// A client's reader blocks the post's thread while a line is out (for at
// most its time-out after the last byte): the request waits beside the
// feed instead of stopping it.
bool tst_RawLineBound::feed(QIODevice& peer, qint64 bytes)
{
    QProcess curl;
    curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("--max-time"), QStringLiteral("60"),
                                        QStringLiteral("http://127.0.0.1:%1/hp/").arg(m_tree->httpPort())});
    const QByteArray piece(kPiece, 'x');
    for (qint64 sent = 0; sent < bytes; sent += kPiece) {
        peer.write(piece.left(int(qMin<qint64>(kPiece, bytes - sent))));
        while (peer.bytesToWrite() > 0 && peer.waitForBytesWritten(kWaitMs)) {
        }
    }
    return curl.waitForFinished(kWaitMs * 2) && curl.readAllStandardOutput() == "alive";
}

void tst_RawLineBound::clientLine_data()
{
    QTest::addColumn<bool>("local");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("delivered");
    // The overlong line ends at its stop character; with a stop word at
    // the end of the line that holds the word.
    QTest::newRow("stop character, 20 MB") << false << "c.stopChar = 10;" << qint64(20000000) << QByteArray("tail\nnext\n")
                                           << "rc got 5 next";
    QTest::newRow("stop character, 96 MiB") << false << "c.stopChar = 10;" << qint64(96) * 1048576
                                            << QByteArray("tail\nnext\n") << "rc got 5 next";
    QTest::newRow("stop word, 20 MB") << false << "c.stopWord = 'END';" << qint64(20000000)
                                      << QByteArray("tail\nrest END\nlast END\n") << "rc got 9 last END";
    // A local client's time-out runs from the start of the line.
    QTest::newRow("local, stop character, 20 MB") << true << "c.stopChar = 10; c.timeout = 20000;" << qint64(20000000)
                                                  << QByteArray("tail\nnext\n") << "rc got 5 next";
}

// Before: 20 MB without a line end were all held, 96 MiB up to 64 MiB, and
// the rest came as a line of its own.
void tst_RawLineBound::clientLine()
{
    QFETCH(bool, local);
    QFETCH(QString, setup);
    QFETCH(qint64, bytes);
    QFETCH(QByteArray, after);
    QFETCH(QString, delivered);
    QTcpServer tcp;
    QLocalServer pipe;
    // A full path: the host's own temp folder is not the test's.
    const QString pipeName = m_tree->install().path(QStringLiteral("rawline"));
    QVERIFY(local ? pipe.listen(pipeName) : tcp.listen(QHostAddress::LocalHost));
    const QString script = QString::fromLatin1(kClient).arg(local ? "VORNLocalClient" : "VORNTcpClient", setup,
                                                            local ? "'" + pipeName + "'"
                                                                  : "'127.0.0.1', " + QString::number(tcp.serverPort()));
    QVERIFY2(serve(QStringLiteral("rc"), script), qPrintable(m_tree->output().right(3000)));
    QVERIFY(local ? pipe.waitForNewConnection(kWaitMs) : tcp.waitForNewConnection(kWaitMs));
    std::unique_ptr<QIODevice> peer(local ? static_cast<QIODevice*>(pipe.nextPendingConnection())
                                          : tcp.nextPendingConnection());
    QVERIFY2(m_tree->waitFor(QStringLiteral("rc connect true")), qPrintable(m_tree->output().right(3000)));
    const qint64 before = peakKb();
    QVERIFY(feed(*peer, bytes));
    peer->write(after);
    QVERIFY(peer->waitForBytesWritten(kWaitMs) || peer->bytesToWrite() == 0);
    QVERIFY2(m_tree->waitFor(QRegularExpression::escape(delivered), kWaitMs), qPrintable(m_tree->output().right(3000)));
    const qint64 growth = peakKb() - before;
    qInfo("%s: VmHWM +%lld kB", QTest::currentDataTag(), growth);
    const QString out = m_tree->output();
    QCOMPARE(out.count(QStringLiteral("превышен максимальный размер входного буфера")), 1);
    QCOMPARE(out.count(QStringLiteral("rc got ")), 1);
    QVERIFY(growth < kGrowthKb);
    expectServing();
}

// Before: the client's thread held the 20 MB and the link stayed open.
void tst_RawLineBound::serverLine()
{
    QVERIFY2(serve(QStringLiteral("rs"), QString::fromLatin1(kServer)), qPrintable(m_tree->output().right(3000)));
    QVERIFY2(m_tree->waitFor(QStringLiteral("rs started true port \\d+")), qPrintable(m_tree->output().right(3000)));
    const quint16 port = quint16(
        QRegularExpression(QStringLiteral("rs started true port (\\d+)")).match(m_tree->output()).captured(1).toUInt());
    QTcpSocket peer;
    peer.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(peer.waitForConnected(kWaitMs));
    const qint64 before = peakKb();
    QVERIFY(feed(peer, 20000000));
    QVERIFY(peer.state() == QAbstractSocket::UnconnectedState || peer.waitForDisconnected(kWaitMs));
    QVERIFY2(m_tree->waitFor(QStringLiteral("превышен максимальный размер входного буфера")),
             qPrintable(m_tree->output().right(3000)));
    const qint64 growth = peakKb() - before;
    qInfo("server: VmHWM +%lld kB", growth);
    QVERIFY(growth < kGrowthKb);
    QTcpSocket next;
    next.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(next.waitForConnected(kWaitMs));
    next.write("hello\n");
    QCOMPARE(readLine(next), QByteArray("hello\n"));
    expectServing();
}

void tst_RawLineBound::serverWholeLine_data()
{
    QTest::addColumn<bool>("local");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QByteArray>("fits");
    QTest::addColumn<QByteArray>("over");
    const QByteArray line(999, 'x');
    QTest::newRow("TCP, stop character") << false << "s.stopChar = 10;" << line + '\n' << QByteArray(5000, 'x') + '\n';
    QTest::newRow("TCP, stop word") << false << "s.stopWord = 'END';" << line.left(997) + "END"
                                    << QByteArray(5000, 'x') + "END";
    QTest::newRow("local, stop character") << true << "s.stopChar = 10;" << line + '\n' << QByteArray(5000, 'x') + '\n';
}

// A whole line over the bound, sent in one write: the server closes that
// client with the log line of an unfinished one, and serves the next.
// Before: with maxFrameSize 1000 a 5001-byte line came through whole.
void tst_RawLineBound::serverWholeLine()
{
    QFETCH(bool, local);
    QFETCH(QString, setup);
    QFETCH(QByteArray, fits);
    QFETCH(QByteArray, over);
    const QString script = QString::fromLatin1(kCountingServer).arg(local ? "true" : "false", setup);
    QVERIFY2(serve(QStringLiteral("rs"), script), qPrintable(m_tree->output().right(3000)));
    const QRegularExpression started(QStringLiteral("rs started true at ([^;]+);"));
    QVERIFY2(m_tree->waitFor(started.pattern()), qPrintable(m_tree->output().right(3000)));
    const QString at = started.match(m_tree->output()).captured(1);
    auto connectPeer = [local, at]() -> std::unique_ptr<QIODevice> {
        if (local) {
            auto peer = std::make_unique<QLocalSocket>();
            peer->connectToServer(at);
            return peer->waitForConnected(kWaitMs) ? std::move(peer) : nullptr;
        }
        auto peer = std::make_unique<QTcpSocket>();
        peer->connectToHost(QHostAddress::LocalHost, quint16(at.toUInt()));
        return peer->waitForConnected(kWaitMs) ? std::move(peer) : nullptr;
    };
    const auto peer = connectPeer();
    QVERIFY(peer);
    peer->write(fits);
    QCOMPARE(readLine(*peer), "got " + QByteArray::number(fits.size()) + '\n');
    peer->write(over + fits);
    QVERIFY(peer->waitForBytesWritten(kWaitMs));
    QVERIFY2(m_tree->waitFor(QStringLiteral("превышен максимальный размер входного буфера")),
             qPrintable(m_tree->output().right(3000)));
    QVERIFY(waitClosed(*peer));
    QCOMPARE(peer->readAll(), QByteArray());
    const auto next = connectPeer();
    QVERIFY(next);
    next->write(fits);
    QCOMPARE(readLine(*next), "got " + QByteArray::number(fits.size()) + '\n');
    expectServing();
}

QTEST_GUILESS_MAIN(tst_RawLineBound)
#include "tst_rawlinebound.moc"
