#include <QtTest>

#include <QtEndian>
#include <QtNetwork/QTcpSocket>
#include <QtNetwork/QUdpSocket>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "framedreads.h"
#include "servicetree.h"
#include "vornframing.h"

// A post's TCP server on the staged host against peers that leave rudely,
// send values no peer writes, trickle bytes or shut only their sending
// side, and a post's UDP socket against a datagram no peer writes; another
// post answers HTTP throughout.
class tst_FramedHostile : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void peersThatLeave();
    void hostileValues_data();
    void hostileValues();
    void tricklingPeersLoseTheirSlots();
    void halfClosedPeersGetTheirAnswers();
    void manyPeersAtOnce();
    void floodingPeerWaitsForTheScript();
    void datagramOfNestedLists();

private:
    bool serve(const QString& serverSetup = QString());
    std::unique_ptr<QTcpSocket> connectPeer();
    void verifyServing();

    std::unique_ptr<ServiceTree> m_tree;
    quint16 m_port = 0;
    quint16 m_udpPort = 0;
};

namespace {

constexpr int kWaitMs = 20000;
const char kEcho[] = "function ans(http) { http.respPlainText('seen:' + http.path); }\n";

// Echoes every message; removes the client after answering 'bye'; takes
// a millisecond over each 'flood' and answers none. The tests send texts:
// sendClient takes a number in either place for the descriptor.
const char kServer[] = R"(post.loadPlugin('PluginNetwork');
var s = new VORNTcpServer('ts');
s.listen_addr = '127.0.0.1';
%1
s.readyRead.connect(function (m, d) {
    if (m === 'flood') {
        var since = Date.now();
        while (Date.now() - since < 1) {}
        return;
    }
    s.sendClient(m, d);
    if (m === 'bye')
        s.removeClient(d);
});
post.log('i', 'ts started ' + s.serverStart() + ' port ' + s.listen_port);
)";

// Logs what arrives.
const char kDatagrams[] = R"(post.loadPlugin('PluginNetwork');
var u = new VORNUdpRecv('ud');
u.readyRead.connect(function (m) { post.log('i', 'ud got ' + m); });
post.log('i', 'ud bound ' + u.bind('127.0.0.1', 0) + ' port ' + u.listen_port);
)";

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

QByteArray frameOf(const QVariant& value)
{
    return VornFraming().encode(value);
}

QByteArray frameAround(const QByteArray& payload)
{
    QByteArray frame = hex("00 00 00 00 00 00 00 00 00") + payload;
    qToBigEndian<qint64>(frame.size(), frame.data());
    return frame;
}

QVariant readMessage(QTcpSocket& peer)
{
    return FramedReads::message(peer, kWaitMs);
}

// The texts of the next `count` frames.
QStringList readMessages(QTcpSocket& peer, int count)
{
    return FramedReads::texts(peer, count, kWaitMs);
}

} // namespace

void tst_FramedHostile::init()
{
    m_tree = std::make_unique<ServiceTree>();
    m_port = 0;
}

void tst_FramedHostile::cleanup()
{
    if (m_tree)
        m_tree->stop(SIGTERM);
    m_tree.reset();
}

bool tst_FramedHostile::serve(const QString& serverSetup)
{
    if (!m_tree->isReady() || !m_tree->install().copyPlugins({QStringLiteral("libVornPluginNetwork.so")}))
        return false;
    m_tree->addPost(QStringLiteral("p1"), QString::fromLatin1(kEcho));
    m_tree->addPost(QStringLiteral("ts"), QString());
    m_tree->addPost(QStringLiteral("ud"), QString());
    m_tree->writeScript(QStringLiteral("ts"), QStringLiteral("init.js"), QString::fromLatin1(kServer).arg(serverSetup));
    m_tree->writeScript(QStringLiteral("ud"), QStringLiteral("init.js"), QString::fromLatin1(kDatagrams));
    if (!m_tree->serve() || !m_tree->waitFor(QStringLiteral("ts started true port \\d+"))
        || !m_tree->waitFor(QStringLiteral("ud bound true port \\d+")))
        return false;
    const QString out = m_tree->output();
    m_port = quint16(QRegularExpression(QStringLiteral("ts started true port (\\d+)")).match(out).captured(1).toUInt());
    m_udpPort = quint16(QRegularExpression(QStringLiteral("ud bound true port (\\d+)")).match(out).captured(1).toUInt());
    return m_port != 0 && m_udpPort != 0;
}

std::unique_ptr<QTcpSocket> tst_FramedHostile::connectPeer()
{
    auto peer = std::make_unique<QTcpSocket>();
    peer->connectToHost(QHostAddress::LocalHost, m_port);
    peer->waitForConnected(kWaitMs);
    return peer;
}

// The post still answers HTTP, and the server a new client.
void tst_FramedHostile::verifyServing()
{
    QCOMPARE(ServiceTree::bodyOf(m_tree->get(QStringLiteral("/p1/x"))), QByteArray("seen:/x"));
    const std::unique_ptr<QTcpSocket> peer = connectPeer();
    QCOMPARE(peer->state(), QAbstractSocket::ConnectedState);
    peer->write(frameOf(QStringLiteral("still here")));
    QCOMPARE(readMessage(*peer).toString(), QStringLiteral("still here"));
}

// Before: a SIGSEGV within about 10 closes, a few hundred resets, two or
// three frames of length 0 or a removeClient after the answer. The last
// kind leaves in the middle of a message.
void tst_FramedHostile::peersThatLeave()
{
    QVERIFY(serve());
    for (int i = 0; i < 300; ++i) {
        const std::unique_ptr<QTcpSocket> peer = connectPeer();
        QVERIFY(peer->state() == QAbstractSocket::ConnectedState);
        switch (i % 5) {
        case 0:
            peer->write(frameOf(QString::number(i)));
            QCOMPARE(readMessage(*peer).toString(), QString::number(i));
            break;
        case 1: {
            peer->write(frameOf(QString::number(i)));
            QCOMPARE(readMessage(*peer).toString(), QString::number(i));
            const struct linger hard = {1, 0};
            ::setsockopt(int(peer->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            break;
        }
        case 2:
            peer->write(QByteArray(24, '\0'));
            QVERIFY(peer->waitForDisconnected(kWaitMs));
            break;
        case 3:
            peer->write(frameOf(QStringLiteral("bye")));
            QCOMPARE(readMessage(*peer).toString(), QStringLiteral("bye"));
            QVERIFY(peer->state() == QAbstractSocket::UnconnectedState || peer->waitForDisconnected(kWaitMs));
            break;
        case 4: {
            const QByteArray frame = frameOf(QString::number(i));
            peer->write(frame.left(frame.size() / 2));
            QVERIFY(peer->waitForBytesWritten(kWaitMs));
            break;
        }
        }
        peer->close();
    }
    verifyServing();
}

void tst_FramedHostile::hostileValues_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("warning");
    QTest::newRow("100,000 nested lists") << frameAround(hex("00 00 00 09 00 00 00 00 01").repeated(100000)
                                                         + hex("00 00 00 09 00 00 00 00 00"))
                                          << "вложенность значения входного кадра больше 64";
    QTest::newRow("a list of 0x10000000 entries")
        << frameAround(hex("00 00 00 09 00 10 00 00 00 00 00 00 02 00 00 00 00 01"))
        << "длина или число элементов значения больше, чем несет входной кадр";
}

// Before: the stack overflowed, or std::bad_alloc aborted the host.
void tst_FramedHostile::hostileValues()
{
    QFETCH(QByteArray, frame);
    QFETCH(QString, warning);
    QVERIFY(serve());
    const std::unique_ptr<QTcpSocket> peer = connectPeer();
    peer->write(frame + frameOf(QStringLiteral("after")));
    QCOMPARE(readMessage(*peer).toString(), QStringLiteral("after"));
    QVERIFY2(m_tree->waitFor(QRegularExpression::escape(warning)), qPrintable(m_tree->output()));
    verifyServing();
}

// Before: peers that sent a byte every two seconds kept every slot.
void tst_FramedHostile::tricklingPeersLoseTheirSlots()
{
    QVERIFY(serve(QStringLiteral("s.clientLimit = 5; s.timeout = 500;")));
    std::vector<std::unique_ptr<QTcpSocket>> peers;
    const QByteArray frame = frameOf(QString(200, QLatin1Char('x')));
    for (int i = 0; i < 5; ++i) {
        peers.push_back(connectPeer());
        peers.back()->write(frame.left(9));
    }
    QElapsedTimer clock;
    clock.start();
    bool anyConnected = true;
    for (int at = 9; anyConnected && clock.elapsed() < kWaitMs; ++at) {
        anyConnected = false;
        for (auto& peer : peers) {
            if (peer->state() != QAbstractSocket::ConnectedState)
                continue;
            anyConnected = true;
            peer->write(frame.mid(at % frame.size(), 1));
            peer->waitForDisconnected(20);
        }
    }
    QVERIFY(!anyConnected);
    QVERIFY2(m_tree->waitFor(QStringLiteral("таймаут принятия сообщения")), qPrintable(m_tree->output()));
    verifyServing();
}

// Before: 0 of 200 such peers got a reply.
void tst_FramedHostile::halfClosedPeersGetTheirAnswers()
{
    QVERIFY(serve());
    constexpr int kPeers = 200;
    std::vector<std::unique_ptr<QTcpSocket>> peers;
    for (int i = 0; i < kPeers; ++i) {
        peers.push_back(connectPeer());
        QVERIFY(peers.back()->state() == QAbstractSocket::ConnectedState);
        peers.back()->write(frameOf(QString::number(i)));
        QVERIFY(peers.back()->waitForBytesWritten(kWaitMs));
        QCOMPARE(::shutdown(int(peers.back()->socketDescriptor()), SHUT_WR), 0);
    }
    int answered = 0;
    for (int i = 0; i < kPeers; ++i)
        answered += readMessage(*peers[size_t(i)]).toString() == QString::number(i) ? 1 : 0;
    QCOMPARE(answered, kPeers);
    verifyServing();
}

// Peers served side by side on the post's thread: each gets its own
// answers, in its order.
void tst_FramedHostile::manyPeersAtOnce()
{
    QVERIFY(serve());
    constexpr int kPeers = 100;
    constexpr int kMessages = 10;
    std::vector<std::unique_ptr<QTcpSocket>> peers;
    for (int i = 0; i < kPeers; ++i) {
        peers.push_back(connectPeer());
        QVERIFY(peers.back()->state() == QAbstractSocket::ConnectedState);
    }
    for (int i = 0; i < kPeers; ++i) {
        QByteArray burst;
        for (int m = 0; m < kMessages; ++m)
            burst += frameOf(QStringLiteral("%1.%2").arg(i).arg(m));
        peers[size_t(i)]->write(burst);
    }
    for (int i = 0; i < kPeers; ++i) {
        const QStringList answers = readMessages(*peers[size_t(i)], kMessages);
        for (int m = 0; m < kMessages; ++m)
            QCOMPARE(answers.value(m), QStringLiteral("%1.%2").arg(i).arg(m));
    }
    verifyServing();
}

namespace {

qint64 residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpression line(QStringLiteral("VmRSS:\\s+(\\d+)"));
    return line.match(QString::fromLatin1(status.readAll())).captured(1).toLongLong();
}

// A peer that writes small frames as fast as its socket takes them.
class FloodPeer
{
public:
    explicit FloodPeer(quint16 port)
    {
        m_descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = ::connect(m_descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        m_chunk = frameOf(QStringLiteral("flood")).repeated(2000);
    }
    // Reset, not closed: what the host did not read yet goes with it.
    ~FloodPeer()
    {
        const struct linger hard = {1, 0};
        ::setsockopt(m_descriptor, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        ::close(m_descriptor);
    }
    // Writes what the socket takes now; false when it took nothing.
    bool write()
    {
        const ssize_t step = ::send(m_descriptor, m_chunk.constData() + m_offset, size_t(m_chunk.size() - m_offset),
                                    MSG_DONTWAIT | MSG_NOSIGNAL);
        if (step <= 0)
            return false;
        sent += step;
        m_offset = int((m_offset + step) % m_chunk.size());
        return true;
    }

    bool connected = false;
    qint64 sent = 0;

private:
    int m_descriptor = -1;
    QByteArray m_chunk;
    int m_offset = 0;
};

} // namespace

// A peer floods small frames at a script that takes a millisecond over
// each. Before: the client's thread read all 64 MiB of them into the
// host's memory (some 400 MiB more). Now the host stops reading that peer
// while 4096 messages wait, the peer waits in the kernel's buffers, and
// another client and another post are answered throughout.
void tst_FramedHostile::floodingPeerWaitsForTheScript()
{
    constexpr qint64 kFloodBytes = 64 * 1024 * 1024;
    constexpr int kStuckMs = 1500;
    QVERIFY(serve());
    const qint64 pid = m_tree->install().process().processId();
    const qint64 residentBefore = residentKiB(pid);
    FloodPeer flood(m_port);
    QVERIFY(flood.connected);
    const std::unique_ptr<QTcpSocket> other = connectPeer();
    QElapsedTimer stuck;
    stuck.start();
    QElapsedTimer clock;
    clock.start();
    int pings = 0;
    while (flood.sent < kFloodBytes && stuck.elapsed() < kStuckMs && clock.elapsed() < 4 * kWaitMs) {
        if (flood.write()) {
            stuck.restart();
            continue;
        }
        const QString ping = QStringLiteral("ping %1").arg(++pings);
        other->write(frameOf(ping));
        QCOMPARE(readMessage(*other).toString(), ping);
        QCOMPARE(ServiceTree::bodyOf(m_tree->get(QStringLiteral("/p1/x"))), QByteArray("seen:/x"));
    }
    const qint64 grownKiB = residentKiB(pid) - residentBefore;
    qInfo("the peer wrote %lld bytes before it had to wait; the host grew by %lld KiB", flood.sent, grownKiB);
    QVERIFY(flood.sent < kFloodBytes / 2);
    QVERIFY(grownKiB < 64 * 1024);
    QVERIFY(pings > 0);
    verifyServing();
}

// Before: 100,000 nested lists compressed into one datagram of a few KB
// overflowed the stack.
void tst_FramedHostile::datagramOfNestedLists()
{
    QVERIFY(serve());
    QByteArray packed;
    QDataStream out(&packed, QIODevice::WriteOnly);
    out.setVersion(VornFraming::kStreamVersion);
    out << qCompress(hex("00 00 00 09 00 00 00 00 01").repeated(100000) + hex("00 00 00 09 00 00 00 00 00"), 9);
    QByteArray datagram = hex("00 00 00 00 00 00 00 00 01") + packed;
    qToBigEndian<qint64>(datagram.size(), datagram.data());
    QUdpSocket peer;
    QCOMPARE(peer.writeDatagram(datagram, QHostAddress::LocalHost, m_udpPort), qint64(datagram.size()));
    QCOMPARE(peer.writeDatagram(frameOf(QStringLiteral("after")), QHostAddress::LocalHost, m_udpPort),
             qint64(frameOf(QStringLiteral("after")).size()));
    QVERIFY2(m_tree->waitFor(QStringLiteral("ud got after")), qPrintable(m_tree->output()));
    QVERIFY2(m_tree->output().contains(QStringLiteral("вложенность значения входного кадра больше 64")),
             qPrintable(m_tree->output()));
    verifyServing();
}

QTEST_GUILESS_MAIN(tst_FramedHostile)
#include "tst_framedhostile.moc"
