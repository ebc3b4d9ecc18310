#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "servicetree.h"

// TCP port forwarding of the real service: clients of 127.0.0.3, the
// rule's peer, are relayed to a destination of the test; everyone else is
// served by a post, which answers throughout.
class tst_HttpForwarding : public QObject
{
    Q_OBJECT
private slots:
    void fastSenderIsHeldBack_data();
    void fastSenderIsHeldBack();
    void othersAreServedWhileTheDestinationConnects();
    void pairsKeepToTheLimits_data();
    void pairsKeepToTheLimits();

private:
    bool serveForwardingTo(quint16 port, const QString& limits = QString());
    qint64 hostMemory();
    // Connected clients of the rule's peer; fewer when a connect failed.
    std::vector<std::unique_ptr<QTcpSocket>> forwardedClients(int count);
    void plainPostAnswers();

    std::unique_ptr<ServiceTree> m_tree;
};

namespace {

const QHostAddress kForwardedPeer(QStringLiteral("127.0.0.3"));
constexpr int kTransferBytes = 32 << 20;
// The slow side takes this much every few milliseconds.
constexpr int kSlowPortion = 128 << 10;
constexpr int kSlowPortionMs = 8;
// Far above what the host holds for a pair (a MiB towards the slow side and
// what each socket reads ahead), far below the transfer.
constexpr qint64 kMemoryGrowthBound = 8 << 20;

QByteArray pattern(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 4093) & 0xFF);
    return bytes;
}

// A listening socket whose queue is full: the system drops further
// connection requests, and a connect to it waits until it gives up.
class SilentDestination
{
public:
    SilentDestination()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(m_listener, 0) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        for (int i = 0; i < 2; ++i) {
            const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
            m_fillers.push_back(filler);
        }
    }
    ~SilentDestination()
    {
        for (int filler : m_fillers)
            ::close(filler);
        ::close(m_listener);
    }
    quint16 port() const { return m_port; }

private:
    int m_listener = -1;
    quint16 m_port = 0;
    std::vector<int> m_fillers;
};

} // namespace

bool tst_HttpForwarding::serveForwardingTo(quint16 port, const QString& limits)
{
    m_tree = std::make_unique<ServiceTree>();
    m_tree->addPost(QStringLiteral("plain"), QStringLiteral("function ans(http) { http.respPlainText('plain'); }\n"));
    m_tree->setServerAttributes(
        QStringLiteral("forwarding=\"%1:127.0.0.1:%2\" %3").arg(kForwardedPeer.toString()).arg(port).arg(limits));
    return m_tree->isReady() && m_tree->serve();
}

qint64 tst_HttpForwarding::hostMemory()
{
    QFile status(QStringLiteral("/proc/%1/status").arg(m_tree->install().process().processId()));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

std::vector<std::unique_ptr<QTcpSocket>> tst_HttpForwarding::forwardedClients(int count)
{
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (int i = 0; i < count; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        if (!socket->bind(kForwardedPeer))
            break;
        socket->connectToHost(QHostAddress::LocalHost, m_tree->httpPort());
        if (!socket->waitForConnected(5000))
            break;
        clients.push_back(std::move(socket));
    }
    return clients;
}

void tst_HttpForwarding::plainPostAnswers()
{
    QCOMPARE(ServiceTree::bodyOf(m_tree->get(QStringLiteral("/plain/"))), QByteArray("plain"));
}

void tst_HttpForwarding::fastSenderIsHeldBack_data()
{
    QTest::addColumn<bool>("clientSends");
    QTest::newRow("client to destination") << true;
    QTest::newRow("destination to client") << false;
}

// One side writes 32 MiB at once and closes; the other takes them slowly.
// Before, the host read the fast side as fast as it came, queued all of it
// towards the slow one, and let the queue go when the fast side closed.
// Now it holds the fast side back, and the slow side gets every byte.
void tst_HttpForwarding::fastSenderIsHeldBack()
{
    QFETCH(bool, clientSends);
    QTcpServer destination;
    QVERIFY(destination.listen(QHostAddress::LocalHost, 0));
    QVERIFY2(serveForwardingTo(destination.serverPort()), qPrintable(m_tree->output()));

    QTcpSocket client;
    QVERIFY(client.bind(kForwardedPeer));
    client.connectToHost(QHostAddress::LocalHost, m_tree->httpPort());
    QVERIFY(client.waitForConnected(5000));
    QTRY_VERIFY(destination.hasPendingConnections());
    QTcpSocket* far = destination.nextPendingConnection();
    QTcpSocket* sender = clientSends ? &client : far;
    QTcpSocket* receiver = clientSends ? far : &client;
    // The system's buffers of the slow side stay small, so that what the
    // host queues shows in its memory.
    receiver->setReadBufferSize(kSlowPortion);
    receiver->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, kSlowPortion);

    const qint64 before = hostMemory();
    QVERIFY(before > 0);
    qint64 most = before;
    const QByteArray sent = pattern(kTransferBytes);
    sender->write(sent);
    sender->disconnectFromHost();
    QByteArray received;
    received.reserve(kTransferBytes);
    QTimer slowReader;
    QObject::connect(&slowReader, &QTimer::timeout, [&] {
        received += receiver->read(kSlowPortion);
        most = qMax(most, hostMemory());
    });
    slowReader.start(kSlowPortionMs);
    bool plainAnswered = false;
    QElapsedTimer waited;
    waited.start();
    while (received.size() < kTransferBytes && waited.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!plainAnswered && received.size() > kTransferBytes / 2) {
            plainPostAnswers();
            plainAnswered = true;
        }
        if (receiver->state() != QAbstractSocket::ConnectedState && receiver->bytesAvailable() == 0)
            break;
    }
    slowReader.stop();
    qInfo("host memory grew by %lld KiB at most", (most - before) / 1024);
    QCOMPARE(received.size(), kTransferBytes);
    QVERIFY(received == sent);
    QVERIFY2(most - before < kMemoryGrowthBound, qPrintable(QString::number((most - before) / 1024)));
    QVERIFY(plainAnswered);
    // Both sides go once the last byte is through.
    QTRY_COMPARE(receiver->state(), QAbstractSocket::UnconnectedState);
}

// Thirty clients of the peer are forwarded to a destination that never
// answers. Before, the host waited for each connect in turn, 333 ms apiece,
// and every other client waited with it; now the connects wait side by
// side, another client is answered at once, and each forwarded client is
// still closed when its connect time is over.
void tst_HttpForwarding::othersAreServedWhileTheDestinationConnects()
{
    constexpr int kForwarded = 30;
    constexpr int kConnectMs = 333;
    SilentDestination destination;
    QVERIFY(destination.port() != 0);
    QVERIFY2(serveForwardingTo(destination.port()), qPrintable(m_tree->output()));

    const std::vector<std::unique_ptr<QTcpSocket>> forwarded = forwardedClients(kForwarded);
    QCOMPARE(int(forwarded.size()), kForwarded);
    QElapsedTimer answered;
    answered.start();
    plainPostAnswers();
    // Half of what the forwarded clients held the host for, one after the
    // other, before.
    QVERIFY2(answered.elapsed() < kForwarded * kConnectMs / 2, qPrintable(QString::number(answered.elapsed())));
    for (const auto& socket : forwarded)
        QTRY_COMPARE_WITH_TIMEOUT(socket->state(), QAbstractSocket::UnconnectedState, 20000);
    plainPostAnswers();
}

void tst_HttpForwarding::pairsKeepToTheLimits_data()
{
    QTest::addColumn<int>("table");
    QTest::addColumn<int>("share");
    QTest::addColumn<bool>("othersMeanwhile");

    // The peer holds its share; the rest of the table serves the others.
    QTest::newRow("peer's share") << 40 << 8 << true;
    // The table itself is full: new clients wait until a pair has gone.
    QTest::newRow("whole table") << 8 << 40 << false;
}

// Twenty clients of the peer are forwarded to a destination that greets
// each and keeps it; each pair takes two places, its client's and its
// destination's. Before, every client was relayed, twenty pairs and forty
// descriptors beyond any limit; now no more than four pairs live at once,
// a further client is closed or waits until one has gone, and the post
// answers throughout within the peer's share.
void tst_HttpForwarding::pairsKeepToTheLimits()
{
    QFETCH(int, table);
    QFETCH(int, share);
    QFETCH(bool, othersMeanwhile);
    constexpr int kClients = 20;
    const int mostPairs = qMin(table, share) / 2;
    QTcpServer destination;
    QVERIFY(destination.listen(QHostAddress::LocalHost, 0));
    std::vector<QTcpSocket*> far;
    int mostLive = 0;
    QObject::connect(&destination, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = destination.nextPendingConnection()) {
            socket->write("hi");
            far.push_back(socket);
        }
        mostLive = qMax(mostLive, int(far.size()));
    });
    QVERIFY2(serveForwardingTo(destination.serverPort(),
                               QStringLiteral("maxConnections=\"%1\" maxConnectionsPerAddress=\"%2\"")
                                   .arg(table)
                                   .arg(share)),
             qPrintable(m_tree->output()));

    const std::vector<std::unique_ptr<QTcpSocket>> clients = forwardedClients(kClients);
    QCOMPARE(int(clients.size()), kClients);
    // A client is settled once greeted through a pair or closed unrelayed.
    const auto settled = [&] {
        int count = 0;
        for (const auto& socket : clients)
            count += socket->peek(2) == "hi" || socket->state() == QAbstractSocket::UnconnectedState;
        return count;
    };
    while (settled() < kClients) {
        QTRY_VERIFY_WITH_TIMEOUT(settled() == kClients || int(far.size()) >= mostPairs, 20000);
        if (settled() == kClients)
            break;
        // One pair goes, making room for a waiting client.
        far.front()->abort();
        delete far.front();
        far.erase(far.begin());
    }
    QVERIFY2(mostLive <= mostPairs, qPrintable(QString::number(mostLive)));
    QCOMPARE(mostLive, mostPairs);
    if (othersMeanwhile) {
        QVERIFY(!far.empty());
        plainPostAnswers();
    }
    qDeleteAll(far);
    far.clear();
    plainPostAnswers();
}

QTEST_GUILESS_MAIN(tst_HttpForwarding)
#include "tst_httpforwarding.moc"
