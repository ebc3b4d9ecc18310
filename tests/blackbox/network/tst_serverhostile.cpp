#include <QtTest>

#include <QtNetwork/QLocalSocket>
#include <QtNetwork/QTcpSocket>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <vector>

#include "framedreads.h"
#include "servicetree.h"
#include "vornframing.h"

// A post's local server on the staged host against a peer of the host's own
// user that holds hundreds of connections or runs the host out of
// descriptors, and a post's local and TCP servers against a peer that never
// reads what its script sends it. Another post answers HTTP and another
// client of the server is answered throughout.
class tst_ServerHostile : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void peerHoldingManyConnections();
    void descriptorsRunOut_data();
    void descriptorsRunOut();
    void peerThatNeverReads_data();
    void peerThatNeverReads();

private:
    bool serve(const QString& kind, const QString& setup = QString());
    std::unique_ptr<QIODevice> connectClient();
    // A connection of the test's own that it never reads from. With a limit
    // it gives up (EAGAIN, EINPROGRESS) while the server's queue is full.
    int connectRaw(int limitMs = 0);
    // Until the output holds `count` lines with the text.
    bool waitForLines(const QString& text, int count);
    void verifyServing();

    std::unique_ptr<ServiceTree> m_tree;
    QString m_kind;
    // The local server's socket file, or the TCP server's port.
    QString m_at;
};

namespace {

constexpr int kWaitMs = 20000;
const char kEcho[] = "function ans(http) { http.respPlainText('seen:' + http.path); }\n";

// Echoes every message; to 'pour' it sends texts of a million characters
// (2 MiB framed) until one is refused, at most 150 of them.
const char kServer[] = R"(post.loadPlugin('PluginNetwork');
var kind = '%1';
var s = kind === 'local' ? new VORNLocalServer('srv') : new VORNTcpServer('srv');
%2
var chunk = 'x';
while (chunk.length < 1048576)
    chunk += chunk;
s.readyRead.connect(function (m, d) {
    if (m !== 'pour') {
        s.sendClient(m, d);
        return;
    }
    var poured = 0;
    for (var i = 0; i < 150; ++i) {
        var sent = s.sendClient(chunk, d);
        if (sent <= 0)
            break;
        poured += sent;
    }
    post.log('i', 'srv poured ' + poured);
});
// Each line its own: the log folds repeated ones into a series.
s.disconnected.connect(function () { post.log('i', 'srv client gone ' + arguments[arguments.length - 1]); });
var started = false;
if (kind === 'local') {
    started = s.serverStart('hostile');
} else {
    s.listen_addr = '127.0.0.1';
    started = s.serverStart();
}
post.log('i', 'srv started ' + started + ' at ' + (kind === 'local' ? s.pipe_fullName : s.listen_port)
    + ' limit ' + s.clientLimit + ';');
)";

QByteArray frameOf(const QVariant& value)
{
    return VornFraming().encode(value);
}

QVariant readMessage(QIODevice& peer)
{
    return FramedReads::message(peer, kWaitMs);
}

qint64 statusValue(qint64 pid, const char* field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpression line(QStringLiteral("%1:\\s+(\\d+)").arg(QLatin1String(field)));
    return line.match(QString::fromLatin1(status.readAll())).captured(1).toLongLong();
}

int connectLocal(const QString& path, bool blocking)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (blocking ? 0 : SOCK_NONBLOCK), 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof(address.sun_path));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0)
        return fd;
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
}

// Whether the host has closed the connection: its end is read (after
// whatever it sent before), or the connection was reset.
bool closedByHost(int fd)
{
    QElapsedTimer clock;
    clock.start();
    char sink[65536];
    while (clock.elapsed() < kWaitMs) {
        const ssize_t got = ::recv(fd, sink, sizeof sink, MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return true;
        if (got < 0)
            QThread::msleep(10);
    }
    return false;
}

} // namespace

void tst_ServerHostile::init()
{
    m_tree = std::make_unique<ServiceTree>();
}

void tst_ServerHostile::cleanup()
{
    if (m_tree)
        m_tree->stop(SIGTERM);
    m_tree.reset();
}

bool tst_ServerHostile::serve(const QString& kind, const QString& setup)
{
    if (!m_tree->isReady() || !m_tree->install().copyPlugins({QStringLiteral("libVornPluginNetwork.so")}))
        return false;
    m_kind = kind;
    m_tree->addPost(QStringLiteral("p1"), QString::fromLatin1(kEcho));
    m_tree->addPost(QStringLiteral("srv"), QString());
    m_tree->writeScript(QStringLiteral("srv"), QStringLiteral("init.js"), QString::fromLatin1(kServer).arg(kind, setup));
    if (!m_tree->serve() || !m_tree->waitFor(QStringLiteral("srv started true at \\S+ limit")))
        return false;
    m_at = QRegularExpression(QStringLiteral("srv started true at (\\S+) limit")).match(m_tree->output()).captured(1);
    return !m_at.isEmpty();
}

std::unique_ptr<QIODevice> tst_ServerHostile::connectClient()
{
    if (m_kind == QLatin1String("local")) {
        auto client = std::make_unique<QLocalSocket>();
        client->connectToServer(m_at);
        client->waitForConnected(kWaitMs);
        return client;
    }
    auto client = std::make_unique<QTcpSocket>();
    client->connectToHost(QHostAddress::LocalHost, quint16(m_at.toUInt()));
    client->waitForConnected(kWaitMs);
    return client;
}

int tst_ServerHostile::connectRaw(int limitMs)
{
    if (m_kind == QLatin1String("local"))
        return connectLocal(m_at, limitMs == 0);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const timeval limit{0, limitMs * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(m_at.toUInt()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return fd;
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
}

bool tst_ServerHostile::waitForLines(const QString& text, int count)
{
    QElapsedTimer clock;
    clock.start();
    while (m_tree->output().count(text) < count) {
        if (clock.elapsed() > kWaitMs)
            return false;
        m_tree->install().process().waitForReadyRead(100);
    }
    return true;
}

// The other post answers HTTP, and the server a new client.
void tst_ServerHostile::verifyServing()
{
    QCOMPARE(ServiceTree::bodyOf(m_tree->get(QStringLiteral("/p1/x"))), QByteArray("seen:/x"));
    const std::unique_ptr<QIODevice> client = connectClient();
    client->write(frameOf(QStringLiteral("still here")));
    QCOMPARE(readMessage(*client).toString(), QStringLiteral("still here"));
}

// A peer opens 300 connections and holds them. Before: each got a thread
// of the host, and all 300 were served. Now the 256 first are (the TCP
// server's default limit), the rest are closed at once with a log line, and
// once the peer lets go a new client is served again.
void tst_ServerHostile::peerHoldingManyConnections()
{
    constexpr int kConnections = 300;
    constexpr int kLimit = 256;
    QVERIFY(serve(QStringLiteral("local")));
    const qint64 pid = m_tree->install().process().processId();
    const qint64 threadsBefore = statusValue(pid, "Threads");
    std::vector<int> held;
    for (int i = 0; i < kConnections; ++i) {
        const int fd = connectLocal(m_at, true);
        QVERIFY2(fd >= 0, qPrintable(QString::fromLocal8Bit(strerror(errno))));
        held.push_back(fd);
    }
    QVERIFY2(m_tree->output().contains(QStringLiteral("limit %1;").arg(kLimit)), qPrintable(m_tree->output()));
    QVERIFY2(m_tree->waitFor(QStringLiteral("превышено число клиентов 256, соединение закрыто")),
             qPrintable(m_tree->output().right(3000)));
    // The first of them are answered, the last are closed.
    const QByteArray ping = frameOf(QStringLiteral("ping"));
    QCOMPARE(::send(held.front(), ping.constData(), size_t(ping.size()), MSG_NOSIGNAL), ssize_t(ping.size()));
    QLocalSocket first;
    first.setSocketDescriptor(held.front());
    QCOMPARE(readMessage(first).toString(), QStringLiteral("ping"));
    int closed = 0;
    for (int i = kLimit; i < kConnections; ++i)
        closed += closedByHost(held[size_t(i)]) ? 1 : 0;
    QCOMPARE(closed, kConnections - kLimit);
    const qint64 threads = statusValue(pid, "Threads") - threadsBefore;
    qInfo("the host runs %lld threads more", threads);
    QVERIFY(threads <= kLimit);
    QCOMPARE(ServiceTree::bodyOf(m_tree->get(QStringLiteral("/p1/x"))), QByteArray("seen:/x"));
    first.abort();
    for (size_t i = 1; i < held.size(); ++i)
        ::close(held[i]);
    QVERIFY2(waitForLines(QStringLiteral("srv client gone"), kLimit), qPrintable(m_tree->output().right(3000)));
    verifyServing();
}

void tst_ServerHostile::descriptorsRunOut_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("local server") << "local";
    QTest::newRow("TCP server") << "tcp";
}

// The host may open 200 descriptors; the peer connects as long as the host
// takes its connections. Before: the first accept that found no descriptor
// made a local server close and delete its socket file for good, and a TCP
// server took every descriptor and then tried to accept some 700 times a
// second. Now the server leaves 16 descriptors free, stops accepting for a
// while, says so once, keeps listening (a local server its socket file),
// and serves again once the peer has let go.
void tst_ServerHostile::descriptorsRunOut()
{
    QFETCH(QString, kind);
    constexpr int kMostConnections = 400;
    constexpr int kStalledMs = 3000;
    constexpr int kConnectMs = 200;
    m_tree->install().setLauncher(
        {QStringLiteral("prlimit"), QStringLiteral("--nofile=200:200"), QStringLiteral("--")});
    QVERIFY(serve(kind, QStringLiteral("s.clientLimit = 100000;")));
    const bool local = kind == QLatin1String("local");
    std::vector<int> held;
    QElapsedTimer stalled;
    stalled.start();
    while (int(held.size()) < kMostConnections && stalled.elapsed() < kStalledMs) {
        const int fd = connectRaw(kConnectMs);
        if (fd >= 0) {
            held.push_back(fd);
            stalled.restart();
            continue;
        }
        // The queue is full until the host accepts; a local socket file
        // that has gone ends the flood.
        QVERIFY2(errno == EAGAIN || errno == EINPROGRESS || errno == ENOENT || errno == ECONNREFUSED,
                 qPrintable(QString::fromLocal8Bit(strerror(errno))));
        if (errno == ENOENT || errno == ECONNREFUSED)
            break;
        QThread::msleep(10);
    }
    qInfo("the peer made %d connections", int(held.size()));
    QVERIFY2(!local || QFile::exists(m_at), "the socket file has gone");
    QVERIFY2(m_tree->waitFor(QStringLiteral("не смог принять соединение: .*; открыто соединений \\d+")),
             qPrintable(m_tree->output().right(3000)));
    for (int fd : held)
        ::close(fd);
    QVERIFY(!local || QFile::exists(m_at));
    QVERIFY2(m_tree->waitFor(QStringLiteral("srv client gone")), qPrintable(m_tree->output().right(3000)));
    verifyServing();
}

void tst_ServerHostile::peerThatNeverReads_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("local server") << "local";
    QTest::newRow("TCP server") << "tcp";
}

// A peer asks the script to pour 300 MiB at it and reads none. Before: the
// host held it all for that peer (its peak grew by some 300 MiB and more).
// Now the client is closed once 128 MiB wait for it, with a log line.
void tst_ServerHostile::peerThatNeverReads()
{
    QFETCH(QString, kind);
    QVERIFY(serve(kind));
    const qint64 pid = m_tree->install().process().processId();
    const qint64 peakBefore = statusValue(pid, "VmHWM");
    const std::unique_ptr<QIODevice> other = connectClient();
    other->write(frameOf(QStringLiteral("before")));
    QCOMPARE(readMessage(*other).toString(), QStringLiteral("before"));
    const int peer = connectRaw();
    QVERIFY(peer >= 0);
    const QByteArray pour = frameOf(QStringLiteral("pour"));
    QCOMPARE(::send(peer, pour.constData(), size_t(pour.size()), MSG_NOSIGNAL), ssize_t(pour.size()));
    QVERIFY2(m_tree->waitFor(QStringLiteral("srv poured \\d+")), qPrintable(m_tree->output().right(3000)));
    const qint64 poured =
        QRegularExpression(QStringLiteral("srv poured (\\d+)")).match(m_tree->output()).captured(1).toLongLong();
    other->write(frameOf(QStringLiteral("during")));
    QCOMPARE(readMessage(*other).toString(), QStringLiteral("during"));
    const qint64 grownKiB = statusValue(pid, "VmHWM") - peakBefore;
    qInfo("the script poured %lld bytes; the host's peak grew by %lld KiB", poured, grownKiB);
    QVERIFY2(m_tree->waitFor(QStringLiteral("не забирает данные: в очереди \\d+ байт, соединение закрыто")),
             qPrintable(m_tree->output().right(3000)));
    // 128 MiB waited in the host, the rest in the kernel's buffers.
    QVERIFY(poured < 160 * 1024 * 1024);
    QVERIFY(grownKiB < 256 * 1024);
    QVERIFY(closedByHost(peer));
    ::close(peer);
    verifyServing();
}

QTEST_GUILESS_MAIN(tst_ServerHostile)
#include "tst_serverhostile.moc"
