/*
 * Keeps a connection to the device going as a loop of timed attempts, driven by socket signals and
 * two single-shot timers rather than by waiting. An attempt ends in connected() or
 * attemptFailed(), a live connection in disconnected(), and the last two schedule the next try
 * unless m_closeMark is 1. Arriving bytes go from readyRead() to the receiver, whose stream is
 * also the source of the snapshots. The WebSocket listener follows the connection: connected()
 * opens it, disconnected() closes its clients and then the listener.
 */
#include "vornkepstreamertcp.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QMetaEnum>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <QTimer>

#include "vornkepcommand.h"
#include "vornkepidentity.h"
#include "vornkepreceiver.h"
#include "vornkepsnapshot.h"
#include "vornkeptrace.h"
#include "vornlog.h"
#include "websocketserver.h"

namespace {

constexpr int sendBufferBytes = 262144;
constexpr int firstConnectMs = 100;
constexpr int typeOfService = 32;

// These errors are expected while a device is away, so error() leaves them out of the trace. They
// still end an attempt like the others.
bool quietError(QAbstractSocket::SocketError err)
{
    return err == QAbstractSocket::ConnectionRefusedError || err == QAbstractSocket::RemoteHostClosedError
        || err == QAbstractSocket::HostNotFoundError || err == QAbstractSocket::SocketTimeoutError
        || err == QAbstractSocket::NetworkError;
}

QString peerText(const QTcpSocket* socket)
{
    const QHostAddress peer = socket->peerAddress();
    return peer.isLoopback() ? QStringLiteral("localhost") : QHostAddress(peer.toIPv4Address()).toString();
}

} // namespace

// No socket exists yet: the first attempt comes from the retry timer once the event loop runs.
// Port 0 selects 3005 for the connection, while the object name keeps the number as given, so it
// ends in "_0" then.
VornKepStreamerTcp::VornKepStreamerTcp(QObject* server, WebSocketServer* wsServer, const QString& address,
                                       quint16 port)
    : QObject(server)
    , m_wsServer(wsServer)
    , m_receiver(new VornKepReceiver(wsServer, this))
    , m_snapshots(new VornKepSnapshotWriter(this))
    , m_retryTimer(new QTimer(this))
    , m_attemptTimer(new QTimer(this))
    , m_host(address.isEmpty() ? QStringLiteral(VORN_KEP_DEVICE_ADDRESS) : address)
    , m_port(port == 0 ? defaultPort : port)
{
    setObjectName(QStringLiteral("kep_tcp_cli_%1").arg(port));
    // Lets the socket's enum types travel as arguments of queued signals.
    qRegisterMetaType<QAbstractSocket::SocketError>();
    qRegisterMetaType<QAbstractSocket::SocketState>();
    m_retryTimer->setSingleShot(true);
    m_attemptTimer->setSingleShot(true);
    connect(m_retryTimer, &QTimer::timeout, this, qOverload<>(&VornKepStreamerTcp::connectToServer));
    connect(m_attemptTimer, &QTimer::timeout, this, &VornKepStreamerTcp::attemptTimedOut);
    connect(m_snapshots, &VornKepSnapshotWriter::written, this, &VornKepStreamerTcp::snapshotWritten);
    // The two overloads carry different commands: a number sets the stream's interval, a text asks
    // for a snapshot.
    if (wsServer) {
        connect(wsServer, qOverload<quint16>(&WebSocketServer::runCmd), this,
                qOverload<quint16>(&VornKepStreamerTcp::runCmd));
        connect(wsServer, qOverload<const QString&>(&WebSocketServer::runCmd), this,
                qOverload<const QString&>(&VornKepStreamerTcp::runCmd));
    }
    scheduleConnect(firstConnectMs);
}

VornKepStreamerTcp::~VornKepStreamerTcp()
{
    if (m_socket)
        m_socket->deleteLater();
}

// A socket that is closing or unconnected counts as free, so a new attempt may use it.
bool VornKepStreamerTcp::busy() const
{
    return m_socket
        && (m_socket->state() == QAbstractSocket::ConnectedState
            || m_socket->state() == QAbstractSocket::ConnectingState
            || m_socket->state() == QAbstractSocket::HostLookupState);
}

// Called when an attempt finds no socket: at the first one and after disconnected() has dropped
// the old one. A failed attempt leaves its socket in place for the next. An application-wide proxy
// is bypassed.
void VornKepStreamerTcp::createSocket()
{
    m_socket = new QTcpSocket(this);
    m_socket->setProxy(QNetworkProxy::NoProxy);
    connect(m_socket, &QTcpSocket::connected, this, &VornKepStreamerTcp::connected);
    connect(m_socket, &QTcpSocket::disconnected, this, &VornKepStreamerTcp::disconnected);
    connect(m_socket, &QTcpSocket::readyRead, this, &VornKepStreamerTcp::readyRead);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &VornKepStreamerTcp::error);
}

// Starting a running timer restarts it, so at most one retry is pending.
void VornKepStreamerTcp::scheduleConnect(int ms)
{
    m_retryTimer->start(ms);
}

// The retry timer's slot. It goes to the host and port of the latest attempt, or to the
// constructor's if there was none.
void VornKepStreamerTcp::connectToServer()
{
    if (!busy())
        connectToServer(m_host, m_port, connectTimeoutMs);
}

// Takes "host:port": "kep:3005" gives host "kep", port 3005 and a 3000 ms limit. While a
// connection is up or being made it returns true and leaves that connection as it is, whatever the
// text says. True means that an attempt is under way, not that the device answered.
bool VornKepStreamerTcp::connectToServer(const QString& serverNamePort)
{
    if (busy())
        return true;
    if (!serverNamePort.contains(QLatin1Char(':'))) {
        VLOG(tr("не найден разделитель :"), LogFailure);
        return false;
    }
    const QStringList parts = serverNamePort.split(QLatin1Char(':'));
    bool ok = false;
    const uint port = parts.last().toUInt(&ok, 10);
    if (!ok) {
        VLOG(tr("порт не определен"), LogFailure);
        return false;
    }
    return connectToServer(parts.first(), int(port), 3000);
}

// The attempt goes on in the event loop; its outcome arrives as connected()
// or as a failure that schedules the next attempt.
bool VornKepStreamerTcp::connectToServer(const QString& serverName, int port, int timeOut)
{
    // The low 16 bits become m_port, so 65536 is refused just as 0 is.
    if ((port & 0xFFFF) == 0) {
        VLOG(tr("порт не определен"), LogFailure);
        return false;
    }
    if (!m_socket)
        createSocket();
    // Unlike the other overloads, this one replaces a connection in use. The mark is set before
    // abort() because abort() can run disconnected() at once, which would otherwise schedule a
    // retry to the old address.
    if (busy()) {
        m_closeMark.testAndSetOrdered(0, 1);
        m_socket->abort();
        // A connected socket is gone with its disconnection.
        if (!m_socket)
            createSocket();
    }
    // Asking for a connection cancels an earlier request to stay closed, so failures lead to
    // retries again.
    m_closeMark.storeRelease(0);
    m_retryTimer->stop();
    m_host = serverName;
    m_port = quint16(port);
    m_timeOut = timeOut;
    // Set before connectToHost(), so that an error raised inside that call is still counted as
    // this attempt's failure.
    m_attempting = true;
    // Unbuffered: the receiver reads the kernel's bytes into its own buffer,
    // with no copy in Qt's between, and the kernel's window holds back a
    // device that sends faster than the relay takes.
    m_socket->connectToHost(serverName, m_port, QIODevice::ReadWrite | QIODevice::Unbuffered,
                            QAbstractSocket::AnyIPProtocol);
    // A zero or negative limit becomes 1 ms.
    m_attemptTimer->start(qMax(timeOut, 1));
    return true;
}

void VornKepStreamerTcp::attemptTimedOut()
{
    if (m_attempting)
        attemptFailed();
}

// A device that is away (rebooting, unplugged) is waited for: the pause
// doubles from 1 s up to 30 s, and the relay goes on serving.
void VornKepStreamerTcp::attemptFailed()
{
    // Cleared first, so that the error and the timeout of one attempt cannot both be counted and
    // double the pause twice.
    m_attempting = false;
    m_attemptTimer->stop();
    const QString prefix = QStringLiteral("TcpIpV%1: ")
                               .arg(m_socket && m_socket->localAddress().protocol() == QAbstractSocket::IPv6Protocol
                                        ? 6
                                        : 4);
    VLOG(prefix + tr("%1 к %2://%3:%4").arg(tr("не подсоединился"), QStringLiteral("tcp"), m_host).arg(m_port), LogFailure);
    if (m_socket) {
        KEP_TRACE("connectToServer") << "\t"
                                     << QStringLiteral("%1:%3 (%4) %2")
                                            .arg(m_host, m_socket->errorString())
                                            .arg(m_port)
                                            .arg(int(m_socket->error()))
                                     << m_timeOut << "ms";
        // After a timeout the socket is still connecting; without abort() busy() would stay true
        // and the next retry would do nothing.
        m_socket->abort();
    }
    // Reached when markCloseConnection() was called during the attempt: the attempt may finish,
    // but no other follows.
    if (m_closeMark.loadAcquire() == 1)
        return;
    // Successive failures wait 1000, 2000, 4000, 8000 and 16000 ms, then 30000, since 32000 is
    // over the limit. connected() sets the pause back to 0.
    m_retryMs = m_retryMs == 0 ? reconnectMs : qMin(2 * m_retryMs, maxRetryMs);
    VLOG(tr("повторная попытка подключения к %1:%2 через %3 с").arg(m_host).arg(m_port).arg(m_retryMs / 1000), LogError);
    scheduleConnect(m_retryMs);
}

// Closes until connectToServer() with a host is called. The mark goes up before the socket closes,
// or disconnected() would schedule a retry; clearing m_attempting keeps a late error from doing
// the same through attemptFailed().
void VornKepStreamerTcp::closeConnection()
{
    m_closeMark.testAndSetOrdered(0, 1);
    m_retryTimer->stop();
    m_attemptTimer->stop();
    m_attempting = false;
    if (!busy())
        return;
    if (logThreshold() > 3)
        VLOG(tr("закрыть соединение с %1:%2").arg(peerText(m_socket)).arg(m_socket->peerPort()), LogWarning);
    // With nothing left to write the socket disconnects within this call, and disconnected() then
    // sets m_socket to null, hence the second check. Otherwise abort() drops the unsent bytes
    // instead of waiting for them.
    m_socket->disconnectFromHost();
    if (m_socket)
        m_socket->abort();
}

// Leaves the current connection running, but its loss brings no retry and snapshot commands are
// ignored from now on.
void VornKepStreamerTcp::markCloseConnection()
{
    m_closeMark.testAndSetOrdered(0, 1);
}

// Run at both ends of a connection, so nothing is counted across two of them; snapshot numbering
// starts again at 0.
void VornKepStreamerTcp::resetCounters()
{
    m_receiver->stream().clearFrameSize();
    m_receiver->dumpCounter = 0;
}

void VornKepStreamerTcp::connected()
{
    m_attempting = false;
    m_attemptTimer->stop();
    m_retryMs = 0;
    VLOG(QStringLiteral("TcpIpV%1: ").arg(m_socket->localAddress().protocol() == QAbstractSocket::IPv6Protocol ? 6 : 4)
             + tr("%1 к %2://%3:%4").arg(tr("подсоединился"), QStringLiteral("tcp"), m_host).arg(m_port),
         LogWarning);
    KEP_TRACE("connected") << "\t" << m_socket->peerAddress();
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    m_socket->setSocketOption(QAbstractSocket::TypeOfServiceOption, typeOfService);
    // Reads the size back from the socket, so the trace shows what the system has set; 131072
    // bytes are shown as 128.
    const auto traceBuffer = [this](const char* which) {
        const double kib = m_socket->socketOption(QAbstractSocket::ReceiveBufferSizeSocketOption).toInt() / 1024.0;
        KEP_TRACE("connected") << "\t" << "ReceiveBuffer" << qPrintable(QStringLiteral("%1").arg(kib, 4, 'g')) << which;
    };
    traceBuffer("kB (default)");
    m_socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, sendBufferBytes);
    // The receive buffer is the kernel's to size: it grows it with the rate,
    // where a fixed size would hold the device's window at twice that size
    // and halve what a fast device gets through.
    traceBuffer("kB (used)");
    resetCounters();
    // The listener is opened on the device's own port number. If that fails, the device connection
    // still goes on and the failure is traced.
    if (m_wsServer && !m_wsServer->listening() && !m_wsServer->startListening(m_port))
        KEP_TRACE("connected") << "\t" << "no listen ws port" << m_port;
}

// Runs from the socket's signal and directly from readyRead(). Whichever comes first sets m_socket
// to null, so a second call for the same loss returns at once. The socket may be the sender, so it
// is deleted later.
void VornKepStreamerTcp::disconnected()
{
    QTcpSocket* socket = m_socket;
    if (!socket)
        return;
    KEP_TRACE("disconnected") << "\t" << socket->peerAddress();
    resetCounters();
    m_socket = nullptr;
    socket->deleteLater();
    // A connection closed on request stays closed until asked for again.
    if (m_closeMark.loadAcquire() == 0)
        scheduleConnect(reconnectMs);
    if (m_wsServer && m_wsServer->listening()) {
        m_wsServer->closeAllClients();
        m_wsServer->stopListening();
    }
}

// An unbuffered socket whose read meets the end of the stream closes
// without a signal; the relay goes on as Qt signals it for a buffered one.
void VornKepStreamerTcp::readyRead()
{
    if (m_socket && m_receiver->readFrom(m_socket) == VornKepReceiver::Intake::Ended) {
        // connected() has cleared m_attempting by now, so error() just traces here, and the
        // clean-up and the retry are left to disconnected().
        error(m_socket->error());
        disconnected();
    }
}

// Ends an attempt under way. On an established connection it changes nothing, as the loss itself
// is handled in disconnected().
void VornKepStreamerTcp::error(QAbstractSocket::SocketError err)
{
    if (!quietError(err))
        KEP_TRACE("error") << "\t" << QMetaEnum::fromType<QAbstractSocket::SocketError>().valueToKey(err);
    if (m_attempting)
        attemptFailed();
}

void VornKepStreamerTcp::runCmd(quint16 ms)
{
    KEP_TRACE("runCmd") << "\t" << ms << "ms";
    m_receiver->stream().setInterval(ms);
}

void VornKepStreamerTcp::runCmd(const QString& cmd)
{
    KEP_TRACE("runCmd") << "\t" << cmd;
    // A snapshot needs a live connection that is not marked for closing and a stream with its
    // buffer allocated. Other words end with the trace above.
    if (m_closeMark.loadAcquire() == 1 || !m_socket || m_socket->state() != QAbstractSocket::ConnectedState
        || !m_receiver->stream().allocated())
        return;
    if (cmd == QLatin1String("buf") || cmd == QLatin1String("csv"))
        writeSnapshot(cmd);
}

// Each call uses up a number, so two snapshots of the same kind and second still differ in it.
QString VornKepStreamerTcp::dumpFileName(const QString& text)
{
    const VornKepStream& stream = m_receiver->stream();
    return VornKepSnapshot::fileName(stream.lastKind(), stream.lastSec2000(), m_receiver->dumpCounter++, text);
}

// The bytes are copied here, in one go; searching and writing them is the
// writer's, off the event loop.
void VornKepStreamerTcp::writeSnapshot(const QString& cmd)
{
    const VornKepStream& stream = m_receiver->stream();
    VornKepSnapshotWriter::Job job;
    job.wholeBuffer = VornKepCommand::wholeBuffer(cmd);
    job.dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../tmp");
    job.name = dumpFileName(job.wholeBuffer ? QString() : cmd);
    job.keep = snapshotLimit;
    if (job.wholeBuffer) {
        // The pointer constructor of QByteArray makes a deep copy, so bytes that arrive later
        // cannot change the job while it is being written.
        job.bytes = QByteArray(stream.data(), stream.capacity());
        job.fill = stream.fill();
    } else {
        job.bytes = VornKepSnapshot::csvFrame(stream);
    }
    // Paired with finished() in snapshotWritten(), which must be told the same wholeBuffer value.
    if (m_wsServer)
        m_wsServer->snapshotBudget().started(job.wholeBuffer);
    m_snapshots->submit(job);
}

// The budget is settled before the outcome is looked at, so a failed write gives its place back
// too.
void VornKepStreamerTcp::snapshotWritten(const VornKepSnapshotWriter::Outcome& outcome)
{
    if (m_wsServer)
        m_wsServer->snapshotBudget().finished(outcome.wholeBuffer, outcome.bytes);
    if (!outcome.path.isEmpty())
        KEP_TRACE("runCmd") << "\t" << "m_file.open" << outcome.path;
    if (!outcome.failure.isEmpty())
        VLOG(tr("снимок не записан: %1").arg(outcome.failure), LogError);
}
