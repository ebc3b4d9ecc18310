/*
 * Serves the WebSocket clients: sends them frames from the device or from a loaded recording and
 * turns their texts into runCmd signals. A new connection arrives as a raw descriptor, waits in
 * m_handshaking during Qt's handshake and then moves to m_clients with its own command window.
 * Outgoing messages pass through sendToAll(), which also drops clients that do not read. Whatever
 * changes m_clients must leave the playback timer matching it, mostly through updatePlayback().
 */
#include "websocketserver.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QWebSocket>

#include <unistd.h>

#include "vornkepclientlistener.h"
#include "vornkepclientsocket.h"
#include "vornkepcommand.h"
#include "vornkepframe.h"
#include "vornkepmessage.h"
#include "vornkepoptions.h"
#include "vornkepstream.h"
#include "vornkeptrace.h"
#include "vornlog.h"

namespace {

// One value for the whole process: an interval set by one client holds for the others too.
quint16 g_sendInterval = VornKepOptions::defaultIntervalMs;

constexpr qint64 rateWindowMs = 1000;

QString peerOf(const QWebSocket* socket)
{
    return QStringLiteral("%1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort());
}

} // namespace

WebSocketServer::WebSocketServer(QObject* parent, quint16 port)
    : QWebSocketServer(QStringLiteral("kep"), QWebSocketServer::NonSecureMode, parent)
    , m_port(port == 0 ? defaultPort : port)
    , m_listener(new VornKepClientListener(this))
    , m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("ws_server"));
    setMaxPendingConnections(clientLimit);
    connect(m_listener, &VornKepClientListener::accepted, this, &WebSocketServer::onAccepted);
    connect(this, &QWebSocketServer::newConnection, this, &WebSocketServer::onNewConnection);
    connect(m_timer, &QTimer::timeout, this, &WebSocketServer::playNext);
}

WebSocketServer::~WebSocketServer()
{
    if (listening()) {
        // The map is emptied before the sockets are deleted, so a disconnected signal raised by
        // the deletion finds no entry in onDisconnected().
        const auto sockets = m_clients.keys();
        m_clients.clear();
        qDeleteAll(sockets);
        stopListening();
    }
    // Works on a copy, since each deletion removes its socket from m_handshaking through the
    // destroyed handler.
    qDeleteAll(QSet<VornKepClientSocket*>(m_handshaking));
}

quint16 WebSocketServer::sendInterval()
{
    return g_sendInterval;
}

void WebSocketServer::setSendInterval(quint16 ms)
{
    g_sendInterval = ms;
}

// A listener already open keeps its port, whatever port is asked for, and the result is true. Port
// 0 means the port used last or given to the constructor.
bool WebSocketServer::startListening(quint16 port)
{
    if (listening())
        return true;
    if (port != 0)
        m_port = port;
    if (!m_listener->listen(m_address, m_port))
        return false;
    // Runs pending events for up to 1 ms, so other slots may be called before this returns.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return true;
}

bool WebSocketServer::listening() const
{
    return m_listener->isListening();
}

quint16 WebSocketServer::listeningPort() const
{
    return m_listener->serverPort();
}

// Connections still in their handshake would become clients of a closed
// listener.
void WebSocketServer::stopListening()
{
    m_listener->close();
    for (VornKepClientSocket* socket : QSet<VornKepClientSocket*>(m_handshaking))
        socket->abort();
}

// Returns 0 when loaded and -1 otherwise. A path that does not exist leaves the earlier recording
// playing, while a file that cannot be opened or is too large leaves no recording at all.
int WebSocketServer::setFileNm(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return -1;
    m_playback.clear();
    m_playPos = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        KEP_TRACE("setFileNm") << "\t" << "file no open ro mode" << path;
        return -1;
    }
    if (file.size() > VornKepStream::maxCharBuffSize) {
        KEP_TRACE("setFileNm") << "\t" << "file size >" << VornKepStream::maxCharBuffSize;
        return -1;
    }
    m_playback = file.readAll();
    updatePlayback();
    return 0;
}

void WebSocketServer::onAccepted(qintptr descriptor)
{
    auto* socket = new VornKepClientSocket;
    // A descriptor the socket did not take over still belongs to this function and has to be
    // closed here.
    if (!socket->setSocketDescriptor(descriptor)) {
        ::close(int(descriptor));
        delete socket;
        return;
    }
    m_handshaking.insert(socket);
    // The object is already being destroyed when this runs, so the pointer serves just as a key.
    connect(socket, &QObject::destroyed, this, [this, socket] { m_handshaking.remove(socket); });
    // Covers connections that end before they become clients. Later the socket is out of the set
    // and is deleted along with its client.
    connect(socket, &QAbstractSocket::disconnected, this, [this, socket] {
        if (m_handshaking.contains(socket))
            socket->deleteLater();
    });
    handleConnection(socket);
}

void WebSocketServer::onNewConnection()
{
    while (QWebSocket* socket = nextPendingConnection()) {
        // Done before the limit is checked, so that a refused client also takes its underlying
        // socket out of m_handshaking and deletes it.
        watchUnmasked(socket);
        if (m_clients.size() >= clientLimit) {
            VLOG(tr("отказ клиенту %1: подключено %2 клиентов").arg(peerOf(socket)).arg(m_clients.size()), LogError);
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("too many clients"));
            socket->deleteLater();
            continue;
        }
        accept(socket);
    }
    updatePlayback();
}

// The checking socket under a new client is found by the peer they share;
// it lives as long as its client.
void WebSocketServer::watchUnmasked(QWebSocket* socket)
{
    for (VornKepClientSocket* under : qAsConst(m_handshaking)) {
        if (under->peerPort() != socket->peerPort() || under->peerAddress() != socket->peerAddress())
            continue;
        // The set being walked changes here, so the loop must not go on; the return below ends it.
        m_handshaking.remove(under);
        connect(socket, &QObject::destroyed, under, &QObject::deleteLater);
        connect(under, &VornKepClientSocket::unmaskedFrame, socket, [this, socket] {
            VLOG(tr("клиент %1: кадр без маски, соединение закрыто").arg(peerOf(socket)), LogError);
            socket->close(QWebSocketProtocol::CloseCodeProtocolError, tr("Кадр без маски"));
        });
        // Comes after the connection above, so the first unmasked frame cannot be missed.
        under->startChecking();
        return;
    }
}

void WebSocketServer::accept(QWebSocket* socket)
{
    socket->setParent(this);
    // Both limits are needed, because a message may be split over several frames.
    socket->setMaxAllowedIncomingFrameSize(maxCommandBytes);
    socket->setMaxAllowedIncomingMessageSize(maxCommandBytes);
    // Binary messages from clients mean nothing here and are dropped as they come.
    connect(socket, &QWebSocket::textMessageReceived, this, &WebSocketServer::onTextMessage);
    connect(socket, &QWebSocket::disconnected, this, &WebSocketServer::onDisconnected);
    CommandWindow window;
    window.started.start();
    m_clients.insert(socket, window);
    VLOG(tr("клиент %1 подключён").arg(peerOf(socket)), LogDebug);
}

// Changes the client's stored window, hence the reference.
bool WebSocketServer::withinRate(CommandWindow& window)
{
    // The window opens with the first command after a quiet second.
    if (window.count == 0 || window.started.elapsed() >= rateWindowMs) {
        window.started.restart();
        window.count = 0;
    }
    // Refused commands count too but do not move the window's start, so a client that keeps
    // sending is heard again 1000 ms after the window opened.
    return ++window.count <= commandsPerSecond;
}

void WebSocketServer::onTextMessage(const QString& text)
{
    auto* socket = qobject_cast<QWebSocket*>(sender());
    // A text from a socket already taken out of m_clients is ignored.
    auto it = m_clients.find(socket);
    if (it == m_clients.end())
        return;
    if (!withinRate(it.value())) {
        VLOG(tr("клиент %1: больше %2 команд в секунду, команда пропущена").arg(peerOf(socket)).arg(commandsPerSecond),
             LogWarning);
        return;
    }
    const VornKepCommand command = VornKepCommand::parse(text);
    if (command.kind == VornKepCommand::Interval) {
        setSendInterval(command.intervalMs);
        // Affects a recording being played at once; the signal below passes the same interval to
        // the device side.
        m_timer->setInterval(command.intervalMs);
        emit runCmd(command.intervalMs);
    } else if (command.kind == VornKepCommand::Snapshot) {
        runSnapshot(socket, command.word);
    } else if (!text.startsWith(QLatin1String("ims"))) {
        // Unknown words are shown by the clients' trace; "ims" out of bounds is ignored.
        emit runCmd(text);
    }
}

// A granted word goes out as a signal, and the TCP client that does the writing reports its start
// and end to the budget. A refusal is sent back to the asking client alone.
void WebSocketServer::runSnapshot(QWebSocket* socket, const QString& word)
{
    const VornKepSnapshotBudget::Verdict verdict = m_snapshotBudget.ask(VornKepCommand::wholeBuffer(word));
    if (verdict == VornKepSnapshotBudget::Granted) {
        emit runCmd(word);
        return;
    }
    const QString refusal = m_snapshotBudget.refusal(verdict, word);
    VLOG(tr("клиент %1: %2").arg(peerOf(socket), refusal), LogWarning);
    socket->sendTextMessage(refusal);
}

void WebSocketServer::onDisconnected()
{
    auto* socket = qobject_cast<QWebSocket*>(sender());
    // Clients dropped by checkQueue() or closeAllClients() are no longer in the map and have their
    // deletion scheduled there, so their late signal ends here.
    if (!socket || !m_clients.remove(socket))
        return;
    socket->deleteLater();
    updatePlayback();
}

void WebSocketServer::sendKep(const VornKepStream& stream, int position)
{
    // Without clients the message is not even built.
    if (m_clients.isEmpty())
        return;
    sendToAll(VornKepMessage::frame(stream.data(), stream.capacity(), position));
}

void WebSocketServer::sendKep(const VornKepStream& stream, const QMap<qint8, int>& chanFrames)
{
    if (chanFrames.isEmpty() || m_clients.isEmpty())
        return;
    sendToAll(VornKepMessage::table(stream.data(), stream.capacity(), chanFrames));
}

void WebSocketServer::sendToAll(const QByteArray& message)
{
    if (message.isEmpty())
        return;
    // A copy of the keys, because checkQueue() may remove a client during the loop.
    const auto sockets = m_clients.keys();
    for (QWebSocket* socket : sockets) {
        socket->sendBinaryMessage(message);
        checkQueue(socket);
    }
}

// A client that does not read would make the relay hold all it is sent.
void WebSocketServer::checkQueue(QWebSocket* socket)
{
    const qint64 queued = socket->bytesToWrite();
    if (queued <= maxQueuedBytes)
        return;
    VLOG(tr("клиент %1 не забирает данные: в очереди %2 байт, соединение закрыто").arg(peerOf(socket)).arg(queued), LogError);
    // Removed before abort(), whose disconnected signal would otherwise handle the same client a
    // second time.
    m_clients.remove(socket);
    socket->abort();
    socket->deleteLater();
    updatePlayback();
}

// Empties the map first, so the signals from close() find no entry. A recording stays loaded, and
// the next client resumes it from m_playPos.
void WebSocketServer::closeAllClients()
{
    const auto sockets = m_clients.keys();
    m_clients.clear();
    for (QWebSocket* socket : sockets) {
        socket->close(QWebSocketProtocol::CloseCodeNormal, QString());
        socket->deleteLater();
    }
    m_timer->stop();
}

// A loaded recording plays while someone listens.
void WebSocketServer::updatePlayback()
{
    if (m_playback.isEmpty() || m_clients.isEmpty()) {
        m_timer->stop();
        return;
    }
    // A running timer is left alone, so a new client does not delay the next frame. The lower
    // bound keeps a very small interval from flooding the clients.
    if (!m_timer->isActive())
        m_timer->start(qMax<int>(g_sendInterval, VornKepCommand::minIntervalMs));
}

// Sends one frame per tick, skipping bytes that do not start a complete one. The scan is limited
// to the recording's size, so it passes the end at most once. With 1000 bytes, position 990 and no
// frame in the last ten, it wraps to 0; a 200-byte frame there is sent and leaves the position at
// 200.
void WebSocketServer::playNext()
{
    const char* data = m_playback.constData();
    const int size = m_playback.size();
    for (int scanned = 0; scanned < size; ++scanned) {
        if (m_playPos >= size)
            m_playPos = 0;
        if (VornKepFrame::completeAt(data, size, m_playPos)) {
            const int pos = m_playPos;
            m_playPos += VornKepFrame::lengthAt(data, size, pos);
            // Kind 2 is sent as a single frame; other kinds go as a table with one entry, the
            // frame's channel and position.
            const QByteArray message = VornKepFrame::kind(data + pos) == 2
                ? VornKepMessage::frame(data, size, pos)
                : VornKepMessage::table(data, size, QMap<qint8, int>{{VornKepFrame::channel(data + pos), pos}});
            sendToAll(message);
            return;
        }
        ++m_playPos;
    }
    // No frame in the whole recording.
    m_timer->stop();
}
