/*
 * Runs an unresponsive LDAP server for the back-off tests in a thread of its own. The outer object
 * stays in the test's thread and hands listen() over by a blocking call; sockets, timers and
 * buffers are used in the server's thread. The two sides share the manner and two counters, all
 * atomic, and the port, which listen() sets during that blocking call. connections() makes a
 * marker connection of its own to be sure that earlier ones have been counted.
 */
#include "hostiledirectory.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// What the test's own connection sends first, to be told from a client's.
const QByteArray kMarker = "MARK";
// A message of 4096 bytes that is begun and never ends.
const QByteArray kDripHead = QByteArray::fromHex("308400001000");
const int kDripGapMs = 200;
const char kBindRequest = 0x60;
const char kExtendedRequest = 0x77;

// The message's identifier and operation tag, when the buffer starts with
// a whole message (short identifier only, as the library sends them).
struct Request
{
    int length = 0;
    char id = 0;
    char operation = 0;
};

// Reads the message header: 30 0c 02 01 05 60 means a body of 12 bytes, id 5 and operation 0x60,
// and gives length 14 once all bytes are in. In the long form, 30 84 00 00 00 0c, four more length
// bytes make the header 6 bytes.
Request wholeRequest(const QByteArray& bytes)
{
    if (bytes.size() < 2 || bytes.at(0) != 0x30)
        return {};
    const uchar first = uchar(bytes.at(1));
    int header = 2;
    int body = first;
    if (first & 0x80) {
        const int digits = first & 0x7F;
        if (bytes.size() < 2 + digits)
            return {};
        body = 0;
        for (int i = 0; i < digits; ++i)
            body = body * 256 + uchar(bytes.at(2 + i));
        header += digits;
    }
    // A body of at least 4 bytes keeps the reads of identifier and operation below inside the
    // buffer.
    if (bytes.size() < header + body || body < 4 || bytes.at(header) != 0x02 || bytes.at(header + 1) != 1)
        return {};
    return {header + body, bytes.at(header + 2), bytes.at(header + 3)};
}

// Success, with an empty matched DN and message, in the answer to the
// operation.
QByteArray successFor(const Request& request)
{
    // The 0c counts 12 body bytes: three for the identifier, two for operation tag and length,
    // seven for the result code and two empty strings.
    QByteArray answer = QByteArray::fromHex("300c0201");
    answer += request.id;
    answer += char(request.operation + 1);
    answer += QByteArray::fromHex("070a010004000400");
    return answer;
}

} // namespace

class HostileDirectory::Server : public QTcpServer
{
public:
    explicit Server(const std::atomic<Manner>& manner)
        : m_manner(manner)
    {
    }

    std::atomic<int> accepted{0};
    std::atomic<int> markers{0};

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        ++accepted;
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket, m_received[socket]); });
        if (m_manner == Manner::Dripping)
            drip(socket);
    }

private:
    void drip(QTcpSocket* socket)
    {
        socket->write(kDripHead);
        auto* timer = new QTimer(socket);
        connect(timer, &QTimer::timeout, socket, [socket] { socket->write(QByteArray(1, 0x04)); });
        timer->start(kDripGapMs);
    }

    void read(QTcpSocket* socket, QByteArray& buffer)
    {
        const bool first = buffer.isEmpty();
        buffer += socket->readAll();
        // A marker counts only as a connection's first data; its bytes stay in the buffer, so it
        // is not counted twice.
        if (first && buffer.startsWith(kMarker)) {
            ++markers;
            return;
        }
        if (m_manner != Manner::AnswersBinds)
            return;
        for (Request request = wholeRequest(buffer); request.length > 0; request = wholeRequest(buffer)) {
            // Other operations, such as a search, are taken out as well and stay unanswered.
            buffer.remove(0, request.length);
            if (request.operation == kBindRequest || request.operation == kExtendedRequest)
                socket->write(successFor(request));
        }
    }

    const std::atomic<Manner>& m_manner;
    // By connection; the sockets stay until the server goes.
    QHash<QTcpSocket*, QByteArray> m_received;
};

// The server keeps a reference to m_manner, which is initialised after m_server, so Server's
// constructor must not read it.
HostileDirectory::HostileDirectory()
    : m_server(new Server(m_manner))
{
    m_server->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_server, &QObject::deleteLater);
    m_thread.start();
}

HostileDirectory::~HostileDirectory()
{
    if (m_closed >= 0)
        ::close(m_closed);
    m_thread.quit();
    m_thread.wait();
}

bool HostileDirectory::listen(quint16 port)
{
    Server* server = m_server;
    const int closed = m_closed;
    m_closed = -1;
    // The server belongs to its own thread, so the work is done there. Blocking makes m_port ready
    // on return, and would deadlock if called from that same thread.
    QMetaObject::invokeMethod(m_server, [server, port, closed, this] {
        const bool listening = closed < 0 ? server->listen(QHostAddress::LocalHost, port)
                                          : ::listen(closed, SOMAXCONN) == 0 && server->setSocketDescriptor(closed);
        m_port = listening ? server->serverPort() : 0;
    }, Qt::BlockingQueuedConnection);
    return m_port != 0;
}

bool HostileDirectory::bindClosed()
{
    // Bound but not listening: the kernel keeps the port for this socket and refuses connections.
    // Port 0 asks for a free one, which getsockname reports.
    m_closed = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (m_closed < 0 || ::bind(m_closed, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
        || ::getsockname(m_closed, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return false;
    m_port = ntohs(address.sin_port);
    return true;
}

int HostileDirectory::connections()
{
    const int before = m_server->markers;
    QTcpSocket marker;
    marker.connectToHost(QHostAddress::LocalHost, m_port);
    if (!marker.waitForConnected(20000))
        return -1;
    marker.write(kMarker);
    marker.flush();
    // The server takes connections in the order they came.
    if (!QTest::qWaitFor([&] { return m_server->markers > before; }, 20000))
        return -1;
    // Takes off the markers of this and earlier calls: one client and two markers give 3 - 2 = 1.
    return m_server->accepted - m_server->markers;
}
