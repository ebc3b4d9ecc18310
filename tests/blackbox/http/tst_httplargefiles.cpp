#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "rawhttpclient.h"
#include "servicetree.h"

// Static files larger than one piece, as clients see them from the real
// service: whole and in ranges through curl, one after another on a kept
// connection, a file that changes while it goes out, clients that stop
// reading half-way while others are served, and clients that go half-way.
class tst_HttpLargeFiles : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void curlGetsTheBytes_data();
    void curlGetsTheBytes();
    void keptConnectionAnswersInOrder();
    void fileChangedWhileServed_data();
    void fileChangedWhileServed();
    void stalledClientsHoldLittleMemory();
    void clientsLeavingMidFile();

private:
    qint64 hostRssKb() const;
    QByteArray curl(const QStringList& args);

    ServiceTree* m_service = nullptr;
    QByteArray m_big;
};

namespace {

const int kWaitMs = 20000;
const int kBigSize = 3 * 1024 * 1024 + 123;
// More than the system buffers for a stalled client on loopback, where the
// host's send buffer grows to 4 MiB at most: the change meets a transfer
// under way.
const int kChangingSize = 16 * 1024 * 1024;
const int kHugeSize = 32 * 1024 * 1024;
const QByteArray kSmall = "a small file\n";

QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(size);
    for (char& byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

QByteArray getRequest(const QByteArray& path, const QByteArray& headers = QByteArray())
{
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n";
}

QByteArray headerOf(const QByteArray& head, const QByteArray& name)
{
    const int at = head.indexOf("\r\n" + name + ": ");
    if (at < 0)
        return QByteArray();
    const int from = at + 4 + name.size();
    return head.mid(from, head.indexOf("\r\n", from) - from);
}

// Connects `fd` to the host and sends it the request; false when either fails.
bool ask(int fd, quint16 port, const QByteArray& request)
{
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0
        && ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) == request.size();
}

// A client on a plain socket with a small receive buffer that reads only
// when the test says so: the host's send to it stalls.
class SlowClient
{
public:
    SlowClient(quint16 port, const QByteArray& request)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int small = 4096;
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        m_sent = ask(m_fd, port, request);
    }
    ~SlowClient() { ::close(m_fd); }
    SlowClient(const SlowClient&) = delete;
    SlowClient& operator=(const SlowClient&) = delete;

    bool sent() const { return m_sent; }
    // Reads until the received bytes hold `marker`; false on a close or
    // after the wait.
    bool readUntil(const QByteArray& marker)
    {
        while (!m_received.contains(marker))
            if (!readMore())
                return false;
        return true;
    }
    // Reads until the host closes or `count` bytes are in.
    void readUpTo(qint64 count)
    {
        while (m_received.size() < count && readMore()) {
        }
    }
    const QByteArray& received() const { return m_received; }
    bool closedByHost() const { return m_closed; }

private:
    bool readMore()
    {
        pollfd ready = {m_fd, POLLIN, 0};
        if (::poll(&ready, 1, kWaitMs) <= 0)
            return false;
        char buffer[65536];
        const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (got <= 0) {
            m_closed = true;
            return false;
        }
        m_received.append(buffer, int(got));
        return true;
    }

    int m_fd = -1;
    bool m_sent = false;
    bool m_closed = false;
    QByteArray m_received;
};

// Clients that ask for a large file and close, unread bytes left, at a
// point of their own: every other one right after its request, before the
// answer begins, the others after reading some of the file as fast as they
// can. The host's sends meet connections reset while they run.
class LeavingClients
{
public:
    LeavingClients(quint16 port, const QByteArray& request) : m_port(port), m_request(request) {}
    ~LeavingClients()
    {
        for (const pollfd& client : m_clients)
            ::close(client.fd);
    }
    LeavingClients(const LeavingClients&) = delete;
    LeavingClients& operator=(const LeavingClients&) = delete;

    // `total` clients, `atOnce` of them at a time; false when one could not
    // connect or the host stopped sending before a client left.
    bool run(int atOnce, int total)
    {
        QRandomGenerator generator{quint32(total)};
        int started = 0;
        while (started < total || !m_clients.empty()) {
            while (started < total && int(m_clients.size()) < atOnce) {
                if (!open())
                    return fail(QStringLiteral("client %1 could not ask").arg(started));
                m_leaveAt.push_back(started % 2 == 0 ? 0 : generator.bounded(16 * 1024, 1024 * 1024));
                m_got.push_back(0);
                if (started++ % 2 == 0)
                    leave(m_clients.size() - 1);
            }
            // The host's log lines go to a pipe that only the event loop empties.
            QCoreApplication::processEvents();
            if (m_clients.empty())
                continue;
            if (::poll(m_clients.data(), nfds_t(m_clients.size()), kWaitMs) <= 0)
                return fail(QStringLiteral("no client got a byte for %1 ms").arg(kWaitMs));
            for (size_t i = m_clients.size(); i-- > 0;) {
                if (m_clients[i].revents == 0)
                    continue;
                char buffer[65536];
                const ssize_t got = ::recv(m_clients[i].fd, buffer, sizeof buffer, 0);
                if (got <= 0)
                    return fail(QStringLiteral("a connection ended after %1 bytes: %2")
                                    .arg(m_got[i])
                                    .arg(QString::fromLocal8Bit(got < 0 ? strerror(errno) : "closed")));
                m_got[i] += got;
                if (m_got[i] >= m_leaveAt[i])
                    leave(i);
            }
        }
        return true;
    }

    const QString& failure() const { return m_failure; }

private:
    bool fail(const QString& why)
    {
        m_failure = why;
        return false;
    }
    bool open()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        m_clients.push_back({fd, POLLIN, 0});
        return ask(fd, m_port, m_request);
    }
    void leave(size_t i)
    {
        ::close(m_clients[i].fd);
        m_clients.erase(m_clients.begin() + long(i));
        m_leaveAt.erase(m_leaveAt.begin() + long(i));
        m_got.erase(m_got.begin() + long(i));
    }

    quint16 m_port;
    QByteArray m_request;
    std::vector<pollfd> m_clients;
    std::vector<qint64> m_leaveAt;
    std::vector<qint64> m_got;
    QString m_failure;
};

// Clients that fetch one small file over and over on their own threads,
// each on a new connection, and count the answers that are not exactly the
// file: bytes of someone else's transfer in a socket are caught here.
class CheckingClients
{
public:
    CheckingClients(quint16 port, const QByteArray& request, const QByteArray& body)
        : m_port(port), m_request(request), m_body(body)
    {
        for (int i = 0; i < 2; ++i)
            m_threads.emplace_back([this] { fetchUntilStopped(); });
    }
    ~CheckingClients() { stop(); }
    CheckingClients(const CheckingClients&) = delete;
    CheckingClients& operator=(const CheckingClients&) = delete;

    void stop()
    {
        m_stop = true;
        for (std::thread& thread : m_threads)
            if (thread.joinable())
                thread.join();
    }
    int answers() const { return m_answers; }
    QString wrongAnswer() const { return m_wrong; }

private:
    void fetchUntilStopped()
    {
        while (!m_stop) {
            const QByteArray answer = fetch();
            const int end = answer.indexOf("\r\n\r\n");
            if (answer.startsWith("HTTP/1.1 200 ") && end >= 0 && answer.mid(end + 4) == m_body) {
                ++m_answers;
                continue;
            }
            std::lock_guard<std::mutex> lock(m_wrongLock);
            if (m_wrong.isEmpty())
                m_wrong = QString::fromLatin1(answer.left(200).toPercentEncoding(" :/\r\n"));
        }
    }
    QByteArray fetch() const
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const timeval wait = {kWaitMs / 1000, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        QByteArray answer;
        if (ask(fd, m_port, m_request)) {
            char buffer[65536];
            ssize_t got;
            while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
                answer.append(buffer, int(got));
        }
        ::close(fd);
        return answer;
    }

    const quint16 m_port;
    const QByteArray m_request;
    const QByteArray m_body;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_answers{0};
    std::mutex m_wrongLock;
    QString m_wrong;
    std::vector<std::thread> m_threads;
};

}  // namespace

void tst_HttpLargeFiles::initTestCase()
{
    m_service = new ServiceTree;
    QVERIFY(m_service->isReady());
    ScratchInstall& tree = m_service->install();
    m_big = randomBytes(kBigSize);
    QVERIFY(tree.writeFile("stat/big.bin", m_big));
    QVERIFY(tree.writeFile("stat/huge.bin", randomBytes(kHugeSize)));
    QVERIFY(tree.writeFile("stat/small.txt", kSmall));
    m_service->addPost("p", "function ans(http) { http.respPlainText('p'); }\n");
    QVERIFY2(m_service->serve(), qPrintable(m_service->output()));
}

void tst_HttpLargeFiles::cleanupTestCase()
{
    delete m_service;
}

qint64 tst_HttpLargeFiles::hostRssKb() const
{
    QFile status(QStringLiteral("/proc/%1/status").arg(m_service->install().process().processId()));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Standard output of a curl run that succeeded; empty otherwise.
QByteArray tst_HttpLargeFiles::curl(const QStringList& args)
{
    QProcess run;
    run.start(QStringLiteral("curl"), QStringList{QStringLiteral("-s"), QStringLiteral("--http1.1")} + args);
    if (!run.waitForFinished(kWaitMs * 3) || run.exitCode() != 0)
        return QByteArray();
    return run.readAllStandardOutput();
}

void tst_HttpLargeFiles::curlGetsTheBytes_data()
{
    QTest::addColumn<QString>("range");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::newRow("whole") << QString() << 0 << kBigSize - 1;
    QTest::newRow("open from 100") << QStringLiteral("100-") << 100 << kBigSize - 1;
    QTest::newRow("closed, past one piece") << QStringLiteral("65536-2000000") << 65536 << 2000000;
    QTest::newRow("last 70000") << QStringLiteral("-70000") << kBigSize - 70000 << kBigSize - 1;
}

// The head says what the body holds, byte for byte.
void tst_HttpLargeFiles::curlGetsTheBytes()
{
    QFETCH(QString, range);
    QFETCH(int, from);
    QFETCH(int, to);
    const QString headFile = m_service->tempFile(QStringLiteral("head"));
    QStringList args{QStringLiteral("-D"), headFile};
    if (!range.isEmpty())
        args << QStringLiteral("-r") << range;
    const QByteArray body = curl(args << QStringLiteral("http://127.0.0.1:%1/stat/big.bin").arg(m_service->httpPort()));
    QFile head(headFile);
    QVERIFY(head.open(QIODevice::ReadOnly));
    const QByteArray lines = head.readAll();
    QVERIFY2(lines.startsWith(range.isEmpty() ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 206 Partial Content\r\n"),
             lines.constData());
    QCOMPARE(headerOf(lines, "Content-Type"), QByteArray("application/octet-stream"));
    QCOMPARE(headerOf(lines, "Content-Length"), QByteArray::number(to - from + 1));
    if (!range.isEmpty())
        QCOMPARE(headerOf(lines, "Content-Range"),
                 "bytes " + QByteArray::number(from) + "-" + QByteArray::number(to) + "/" + QByteArray::number(kBigSize));
    QCOMPARE(body.size(), to - from + 1);
    QVERIFY(body == m_big.mid(from, to - from + 1));
}

// Each answer ends where its length says: the next one follows it at once.
void tst_HttpLargeFiles::keptConnectionAnswersInOrder()
{
    RawHttpClient client(m_service->httpPort());
    client.send(getRequest("/stat/big.bin") + getRequest("/stat/big.bin", "Range: bytes=1000000-\r\n")
                + getRequest("/stat/small.txt"));
    const QByteArray whole = client.nextAnswer(kWaitMs);
    QVERIFY2(whole.startsWith("HTTP/1.1 200 OK\r\n"), whole.left(200).constData());
    QVERIFY(ServiceTree::bodyOf(whole) == m_big);
    const QByteArray part = client.nextAnswer(kWaitMs);
    QVERIFY2(part.startsWith("HTTP/1.1 206 Partial Content\r\n"), part.left(200).constData());
    QVERIFY(ServiceTree::bodyOf(part) == m_big.mid(1000000));
    const QByteArray small = client.nextAnswer(kWaitMs);
    QCOMPARE(ServiceTree::bodyOf(small), kSmall);
}

void tst_HttpLargeFiles::fileChangedWhileServed_data()
{
    QTest::addColumn<int>("newSize");
    QTest::newRow("cut short") << 1024 * 1024;
    QTest::newRow("grown") << kChangingSize + 1024 * 1024;
}

// A file cut short cannot give the length its head promised: the client
// sees the connection end before it. One that grew gives the promised
// length, and the connection goes on with the next answer.
void tst_HttpLargeFiles::fileChangedWhileServed()
{
    QFETCH(int, newSize);
    ScratchInstall& tree = m_service->install();
    QVERIFY(tree.writeFile("stat/changing.bin", randomBytes(kChangingSize)));
    SlowClient client(m_service->httpPort(), getRequest("/stat/changing.bin") + getRequest("/stat/small.txt"));
    QVERIFY(client.sent());
    QVERIFY(client.readUntil("\r\n\r\n"));
    const int headSize = client.received().indexOf("\r\n\r\n") + 4;
    QCOMPARE(headerOf(client.received().left(headSize), "Content-Length"), QByteArray::number(kChangingSize));
    QVERIFY(QFile::resize(tree.path("stat/changing.bin"), newSize));
    client.readUpTo(headSize + kChangingSize);
    if (newSize < kChangingSize) {
        QVERIFY(!client.readUntil(kSmall));
        QVERIFY(client.closedByHost());
        QVERIFY(client.received().size() < headSize + kChangingSize);
        QVERIFY(m_service->waitFor(QStringLiteral("ошибка чтения файла")));
    } else {
        QVERIFY(client.readUntil(kSmall));
        const QByteArray next = client.received().mid(headSize + kChangingSize);
        QVERIFY2(next.startsWith("HTTP/1.1 200 OK\r\n"), next.left(200).constData());
    }
    QCOMPARE(ServiceTree::bodyOf(m_service->get("/stat/small.txt")), kSmall);
}

// While clients stop reading a large file half-way, the host holds little
// of it for each and serves the others; once they go, it serves on.
void tst_HttpLargeFiles::stalledClientsHoldLittleMemory()
{
    const int stalled = 40;
    const qint64 mostGrowthKb = 8 * 1024;
    QVERIFY(curl({QStringLiteral("http://127.0.0.1:%1/stat/big.bin").arg(m_service->httpPort())}) == m_big);
    const qint64 before = hostRssKb();
    QVERIFY(before > 0);
    std::vector<std::unique_ptr<SlowClient>> clients;
    for (int i = 0; i < stalled; ++i) {
        clients.push_back(std::make_unique<SlowClient>(m_service->httpPort(), getRequest("/stat/huge.bin")));
        QVERIFY(clients.back()->sent());
    }
    for (const std::unique_ptr<SlowClient>& client : clients)
        QVERIFY(client->readUntil("\r\n\r\n"));
    QCOMPARE(ServiceTree::bodyOf(m_service->get("/stat/small.txt")), kSmall);
    QVERIFY(curl({QStringLiteral("http://127.0.0.1:%1/stat/big.bin").arg(m_service->httpPort())}) == m_big);
    const qint64 during = hostRssKb();
    qInfo("VmRSS %lld -> %lld kB with %d clients stalled", before, during, stalled);
    QVERIFY2(during - before < mostGrowthKb, qPrintable(QStringLiteral("%1 kB more").arg(during - before)));
    clients.clear();
    QCOMPARE(ServiceTree::bodyOf(m_service->get("/stat/small.txt")), kSmall);
}

// A client that goes while the system hands the file to its socket must not
// end the host: the host serves on after hundreds of them. Clients asking
// beside them get their own file and nothing else, though the system gives
// the numbers of the gone clients' sockets to new files and sockets.
void tst_HttpLargeFiles::clientsLeavingMidFile()
{
    const int logBefore = m_service->install().todayLog().size();
    CheckingClients checking(m_service->httpPort(), getRequest("/stat/small.txt", "Connection: close\r\n"), kSmall);
    LeavingClients clients(m_service->httpPort(), getRequest("/stat/huge.bin"));
    QVERIFY2(clients.run(32, 2000), qPrintable(clients.failure()));
    checking.stop();
    QVERIFY2(checking.wrongAnswer().isEmpty(), qPrintable(checking.wrongAnswer()));
    QVERIFY(checking.answers() > 0);
    QCOMPARE(m_service->install().process().state(), QProcess::Running);
    QCOMPARE(ServiceTree::bodyOf(m_service->get("/stat/small.txt")), kSmall);
    // The file never failed: a send that says so went to a closed descriptor.
    QVERIFY(!m_service->install().todayLog().mid(logBefore).contains(QStringLiteral("ошибка чтения файла")));
}

QTEST_GUILESS_MAIN(tst_HttpLargeFiles)
#include "tst_httplargefiles.moc"
