/*
 * Runs one service with three posts for the whole test class: one answers HTTP, one runs a
 * WebSocket server and one a UDP receiver. The scripts let the system choose their ports and log
 * them, and the tests read the numbers back from that output. Before each test the host's memory
 * is noted; afterwards the HTTP post must answer and the peak may have grown only within a bound.
 * As the host is shared, its log and its peak memory carry over from one test to the next.
 */
#include <QtTest>

#include <QtNetwork/QUdpSocket>
#include <QtWebSockets/QWebSocket>

#include <algorithm>
#include <csignal>

#include "rawwebsocketpeer.h"
#include "servicetree.h"
#include "vornnetworklimits.h"
#include "vornudpfragments.h"

// Hostile and careless peers against a post's WebSocket server and UDP
// socket on the running service, while another post answers HTTP: large
// binary echoes, a client that never reads, unmasked and oversized frames,
// clients stopping half-way through large frames, and a forged fragment
// datagram. The host must keep serving and keep its memory.
class tst_HostileWebSocketUdp : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void largeBinaryEcho();
    void clientThatNeverReads();
    void unmaskedFrame();
    void messageOverTheLimit();
    void clientsStoppingHalfWay();
    void forgedFragmentBlocksNothing();

private:
    // Sizes in kB, as /proc reports them. Both stay 0 when the status file cannot be opened.
    struct Memory
    {
        qint64 rssKb = 0;
        qint64 peakKb = 0;
    };
    Memory memory();
    void expectServing();
    quint16 portOf(const QString& name);

    // Owned here: made in initTestCase() and deleted in cleanupTestCase().
    ServiceTree* m_service = nullptr;
    Memory m_before;
};

namespace {

constexpr int kWaitMs = 30000;
// Generous: the faults these probes catch cost gigabytes.
constexpr qint64 kGrowthKb = 512 * 1024;

const char kAlive[] = "function ans(http) { http.respPlainText('alive'); }\n";

// Echoes binary messages, floods the sender on "flood", and bounds what
// clients may hold tightly enough for a test.
const char kWebSocketPost[] = R"(post.loadPlugin('PluginNetwork');
var s = new VORNWebSocketServer('hostile');
s.listen_addr = '127.0.0.1';
s.listen_port = 0;
s.maxQueuedBytes = 8388608;
s.maxReceivingBytes = 33554432;
s.readyRead.connect(function (m, d) {
    if (typeof m !== 'string') { s.sendClient(m, d); return; }
    if (m !== 'flood') return;
    var block = new ByteArray();
    block.length = 262144;
    for (var i = 0; i < 200 && s.clientCount > 0; ++i)
        s.sendClient(block, d);
    post.log('i', 'flood sent');
});
s.serverStart();
post.log('i', 'port ws ' + s.listen_port);
)";

// Logs only the length of each message, which is enough for a test to recognise its own. The port
// is logged after bind(), because port 0 leaves the choice to the system.
const char kUdpPost[] = R"(post.loadPlugin('PluginNetwork');
var u = new VORNUdpRecv('hostile');
u.raw = true;
u.bin = true;
u.readyRead.connect(function (m) { post.log('i', 'udp got ' + m.length); });
u.bind('127.0.0.1', 0);
post.log('i', 'port udp ' + u.listen_port);
)";

// Builds one signed datagram that announces a message of `total` bytes but carries a single chunk
// of it.
QByteArray forgedFirstFragment(quint32 total, const QByteArray& key)
{
    QByteArray header;
    QDataStream out(&header, QIODevice::WriteOnly);
    out.setVersion(12);
    // Rounds up: a total one byte over two chunks gives three. The sum is taken in 64 bits so that
    // a total near the top of quint32 does not wrap.
    const qint32 count = qint32((quint64(total) + VornUdpFragments::kChunk - 1) / VornUdpFragments::kChunk);
    out << VornUdpFragments::kMagic << VornUdpFragments::kVersion << qint64(1) << qint32(0) << count << qint32(total)
        << qint16(VornUdpFragments::kChunk);
    const QByteArray chunk(VornUdpFragments::kChunk, 'f');
    // The MAC covers the header and the chunk, yet stands between them in the datagram.
    return header + VORNNetworkLimits::hmacSha256(key, header + chunk) + chunk;
}

} // namespace

// Scripts are written before serve() starts the host. The waits for both port lines come last,
// because portOf() searches the output just once and gives 0 if the line is not there yet.
void tst_HostileWebSocketUdp::initTestCase()
{
    m_service = new ServiceTree;
    QVERIFY(m_service->isReady());
    QVERIFY(m_service->install().copyPlugins({QStringLiteral("libVornPluginNetwork.so")}));
    m_service->addPost(QStringLiteral("hp"), QString::fromLatin1(kAlive));
    m_service->addPost(QStringLiteral("ws"), QString());
    m_service->addPost(QStringLiteral("ud"), QString());
    QVERIFY(m_service->writeScript(QStringLiteral("ws"), QStringLiteral("init.js"), QString::fromUtf8(kWebSocketPost)));
    QVERIFY(m_service->writeScript(QStringLiteral("ud"), QStringLiteral("init.js"), QString::fromUtf8(kUdpPost)));
    QVERIFY2(m_service->serve(), qPrintable(m_service->output().right(3000)));
    QVERIFY2(m_service->waitFor(QStringLiteral("port ws \\d+")), qPrintable(m_service->output().right(3000)));
    QVERIFY2(m_service->waitFor(QStringLiteral("port udp \\d+")), qPrintable(m_service->output().right(3000)));
}

// QtTest calls this even when initTestCase() failed, so the service may never have come up.
void tst_HostileWebSocketUdp::cleanupTestCase()
{
    if (m_service)
        m_service->stop(SIGTERM);
    delete m_service;
}

void tst_HostileWebSocketUdp::init()
{
    m_before = memory();
}

// Each probe leaves the host answering and within a bound of its memory.
void tst_HostileWebSocketUdp::cleanup()
{
    // A failed check in here marks the test as failed but returns only from the helper, so the
    // memory figures below are still printed.
    expectServing();
    const Memory after = memory();
    qInfo("%s: VmRSS %lld -> %lld kB, VmHWM %lld -> %lld kB", QTest::currentTestFunction(), m_before.rssKb,
          after.rssKb, m_before.peakKb, after.peakKb);
    // The peak is compared, not the current size, so memory that was taken and freed again during
    // the test still counts. A peak going from 200000 to 600000 kB passes, as 400000 is under
    // 524288; one reaching 800000 fails.
    QVERIFY(after.peakKb - m_before.peakKb < kGrowthKb);
}

tst_HostileWebSocketUdp::Memory tst_HostileWebSocketUdp::memory()
{
    QFile status(QStringLiteral("/proc/%1/status").arg(m_service->install().process().processId()));
    Memory memory;
    if (!status.open(QIODevice::ReadOnly))
        return memory;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // simplified() turns tabs and runs of spaces into single spaces, so a VmRSS line splits
        // into its name, the number and the unit.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 2 && fields.at(0) == "VmRSS:")
            memory.rssKb = fields.at(1).toLongLong();
        if (fields.size() >= 2 && fields.at(0) == "VmHWM:")
            memory.peakKb = fields.at(1).toLongLong();
    }
    return memory;
}

// Also called in the middle of tests, while WebSocket work is pending, to show that one post does
// not hold up another.
void tst_HostileWebSocketUdp::expectServing()
{
    const QByteArray answer = m_service->get(QStringLiteral("/hp/"));
    QVERIFY2(ServiceTree::bodyOf(answer) == "alive", answer.constData());
}

// For "ws", a logged "port ws 40123" gives 40123. Without a match the captured text is empty and
// the result is 0.
quint16 tst_HostileWebSocketUdp::portOf(const QString& name)
{
    const QRegularExpression line(QStringLiteral("port %1 (\\d+)").arg(name));
    return quint16(line.match(m_service->output()).captured(1).toUInt());
}

void tst_HostileWebSocketUdp::largeBinaryEcho()
{
    QWebSocket peer;
    QSignalSpy echoed(&peer, &QWebSocket::binaryMessageReceived);
    peer.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(portOf(QStringLiteral("ws")))));
    QTRY_COMPARE_WITH_TIMEOUT(peer.state(), QAbstractSocket::ConnectedState, kWaitMs);
    QByteArray message(4 << 20, Qt::Uninitialized);
    // As 31 is odd, the pattern repeats only every 256 bytes (7, 38, 69 and so on), so a lost or
    // shifted piece shows up in the comparison unless it moved by a multiple of 256.
    for (int i = 0; i < message.size(); ++i)
        message[i] = char(i * 31 + 7);
    QElapsedTimer clock;
    clock.start();
    peer.sendBinaryMessage(message);
    expectServing();
    QVERIFY(echoed.wait(kWaitMs));
    qInfo("largeBinaryEcho: 4 MiB echoed in %lld ms", clock.elapsed());
    QCOMPARE(echoed.at(0).at(0).toByteArray(), message);
}

void tst_HostileWebSocketUdp::clientThatNeverReads()
{
    RawWebSocketPeer peer;
    QVERIFY(peer.open(portOf(QStringLiteral("ws")), false));
    // The script answers with 200 blocks of 262144 bytes, 50 MiB in all, against a maxQueuedBytes
    // of 8 MiB. The difference leaves room for what the kernel's socket buffers take.
    peer.send(RawWebSocketPeer::frame(1, "flood"));
    QVERIFY2(m_service->waitFor(QStringLiteral("не забирает данные"), kWaitMs), qPrintable(m_service->output().right(3000)));
}

void tst_HostileWebSocketUdp::unmaskedFrame()
{
    RawWebSocketPeer peer;
    QVERIFY(peer.open(portOf(QStringLiteral("ws"))));
    // The unmasked frame follows a proper one in the same send, so it comes in mid-stream.
    // WebSocket requires clients to mask their frames, and 1002 is the code for a protocol error.
    peer.send(RawWebSocketPeer::frame(2, "masked") + RawWebSocketPeer::frame(2, "bare", false));
    QTRY_COMPARE_WITH_TIMEOUT(peer.closeCode(), 1002, kWaitMs);
    QVERIFY2(m_service->waitFor(QStringLiteral("без маски"), kWaitMs), qPrintable(m_service->output().right(3000)));
}

// Over the default 64 MiB the peer, still writing, reads 1009.
void tst_HostileWebSocketUdp::messageOverTheLimit()
{
    QWebSocket peer;
    QSignalSpy closed(&peer, &QWebSocket::disconnected);
    peer.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(portOf(QStringLiteral("ws")))));
    QTRY_COMPARE_WITH_TIMEOUT(peer.state(), QAbstractSocket::ConnectedState, kWaitMs);
    peer.sendBinaryMessage(QByteArray((64 << 20) + 1, 'o'));
    // The event loop inside wait() both goes on writing the message and reads the server's close.
    QVERIFY(closed.wait(kWaitMs));
    QCOMPARE(int(peer.closeCode()), 1009);
    QVERIFY2(m_service->waitFor(QStringLiteral("код 1009"), kWaitMs), qPrintable(m_service->output().right(3000)));
}

// Clients that stop half-way through 12 MiB frames hold at most the
// script's 32 MiB between them: the fourth is closed.
void tst_HostileWebSocketUdp::clientsStoppingHalfWay()
{
    // Three parts make 30 MiB and fit under 32; a fourth would make 40. Were the announced 12 MiB
    // counted instead, three peers would already be over, at 36.
    const QByteArray part(10 << 20, 'p');
    QList<RawWebSocketPeer*> peers;
    for (int i = 0; i < 4; ++i) {
        peers << new RawWebSocketPeer;
        QVERIFY(peers.last()->open(portOf(QStringLiteral("ws"))));
        peers.last()->send(RawWebSocketPeer::header(2, 12 << 20) + part);
    }
    expectServing();
    QVERIFY2(m_service->waitFor(QStringLiteral("превышен объём принимаемых сообщений 33554432 байт"), kWaitMs),
             qPrintable(m_service->output().right(3000)));
    auto closed = [&peers] {
        return std::count_if(peers.begin(), peers.end(), [](RawWebSocketPeer* p) { return p->closeCode() == 1009; });
    };
    QTRY_VERIFY_WITH_TIMEOUT(closed() >= 1, kWaitMs);
    // Exactly one: the other three must keep their connections. The peers are deleted only after
    // this, since leaving earlier would give up what they hold.
    QCOMPARE(closed(), 1);
    qDeleteAll(peers);
}

// Without a password anyone can sign a fragment; one that claims a 64 MiB
// message must not keep a genuine message out.
void tst_HostileWebSocketUdp::forgedFragmentBlocksNothing()
{
    const quint16 port = portOf(QStringLiteral("udp"));
    const QByteArray key = VornUdpFragments::macKey(VornUdpFragments::defaultLabel(), QString());
    QUdpSocket forger;
    QUdpSocket sender;
    // The forged claim goes out first, from its own socket, so that it is already pending when the
    // genuine message arrives.
    QCOMPARE(forger.writeDatagram(forgedFirstFragment(67108864, key), QHostAddress::LocalHost, port),
             qint64(VornUdpFragments::kChunk + VornUdpFragments::kOverhead));
    QVERIFY(forger.waitForBytesWritten(kWaitMs) || forger.bytesToWrite() == 0);
    for (const QByteArray& datagram : VornUdpFragments::split(QByteArray(3000, 'g'), key, 2))
        sender.writeDatagram(datagram, QHostAddress::LocalHost, port);
    QVERIFY2(m_service->waitFor(QStringLiteral("udp got 3000"), kWaitMs), qPrintable(m_service->output().right(3000)));
    // Checked after the genuine message has arrived; any earlier, the text could be absent merely
    // because nothing had been handled yet.
    QVERIFY2(!m_service->output().contains(QStringLiteral("превышен лимит памяти сборки")),
             qPrintable(m_service->output().right(3000)));
}

QTEST_GUILESS_MAIN(tst_HostileWebSocketUdp)
#include "tst_hostilewebsocketudp.moc"
