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

private:
    bool serveForwardingTo(quint16 port);
    qint64 hostMemory();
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

bool tst_HttpForwarding::serveForwardingTo(quint16 port)
{
    m_tree = std::make_unique<ServiceTree>();
    m_tree->addPost(QStringLiteral("plain"), QStringLiteral("function ans(http) { http.respPlainText('plain'); }\n"));
    m_tree->setServerAttributes(QStringLiteral("forwarding=\"%1:127.0.0.1:%2\"").arg(kForwardedPeer.toString()).arg(port));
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

    std::vector<std::unique_ptr<QTcpSocket>> forwarded;
    for (int i = 0; i < kForwarded; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        QVERIFY(socket->bind(kForwardedPeer));
        socket->connectToHost(QHostAddress::LocalHost, m_tree->httpPort());
        QVERIFY(socket->waitForConnected(5000));
        forwarded.push_back(std::move(socket));
    }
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

QTEST_GUILESS_MAIN(tst_HttpForwarding)
#include "tst_httpforwarding.moc"
