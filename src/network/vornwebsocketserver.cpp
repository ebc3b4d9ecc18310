/*
 * Accepts TCP connections, makes a WebSocket client of each and carries messages between the
 * clients and the script. A descriptor goes from the listener to onAccepted, which wraps it in a
 * wire held in m_upgrading; with TLS, upgrade encrypts it first. The library then does its
 * handshake, and onNewConnection files the client in m_clients under the address of its socket
 * object. Messages leave by readyRead and answers return through sendClient or sendAllClients,
 * both counted in m_traffic. serverStart builds the library's server object from the settings, and
 * serverStop discards it.
 */
#include "vornwebsocketserver.h"

#include <QScriptEngine>
#include <QTimer>
#include <QtNetwork/QNetworkProxy>
#include <QtNetwork/QSslConfiguration>
#include <QtWebSockets/QWebSocket>

#include "vorn_sslutils.h"
#include "vornaddresstext.h"
#include "vornframing.h"
#include "vornscriptmessage.h"
#include "vornsockettypes.h"
#include "vorntrace.h"
#include "vornwebsocketlistener.h"
#include "vornwebsocketwire.h"

#include <unistd.h>

namespace {

constexpr int kPendingConnections = 10;
constexpr int kCloseGraceMs = 2000;
// The trace lines naming the key and certificate files.
constexpr int kPathLevel = 2;
const char kServerName[] = "SSL Echo Server";

QString closeCodeName(QWebSocketProtocol::CloseCode code)
{
    static const QMap<int, const char*> names{
        {1000, "CloseCodeNormal"}, {1001, "CloseCodeGoingAway"}, {1002, "CloseCodeProtocolError"},
        {1003, "CloseCodeDatatypeNotSupported"}, {1004, "CloseCodeReserved1004"},
        {1005, "CloseCodeMissingStatusCode"}, {1006, "CloseCodeAbnormalDisconnection"},
        {1007, "CloseCodeWrongDatatype"}, {1008, "CloseCodePolicyViolated"}, {1009, "CloseCodeTooMuchData"},
        {1010, "CloseCodeMissingExtension"}, {1011, "CloseCodeBadOperation"},
        {1015, "CloseCodeTlsHandshakeFailed"}};
    const auto it = names.constFind(int(code));
    // A code missing from the map keeps its number: 1012 gives "UnknownSocketError (1012)".
    return it != names.constEnd() ? QLatin1String(*it) : QStringLiteral("UnknownSocketError (%1)").arg(int(code));
}

} // namespace

VORNWebSocketServer::VORNWebSocketServer(QObject* parent, QScriptEngine* engine)
    : Plugin_base(parent, engine)
    , m_intake(std::make_shared<VornWebSocketIntake>())
    , m_keys([this](const char* function, const QString& text, int level) { report(function, text, level); },
             [this] { return traceLog(); }, kPathLevel)
{
    VornSocketTypes::registerAll();
    if (parent)
        Plugin_base::connect_msg(this);
}

VORNWebSocketServer::~VORNWebSocketServer()
{
    // Deleting a wire emits destroyed, whose handler takes the wire out of m_upgrading, so the
    // loop runs over a copy of the set.
    qDeleteAll(QSet<VORNWebSocketWire*>(m_upgrading));
    if (!m_server)
        return;
    // Just the closing steps of serverStop are done here; rTcp is not emitted when the server is
    // destroyed.
    if (isListening()) {
        removeAllCliens();
        m_listener->close();
    }
    m_server->deleteLater();
}

void VORNWebSocketServer::report(const char* function, const QString& text, int level)
{
    emit s_msg(__FILE__, __LINE__, function, text, level);
}

// The server's own slot, for its place among the server's methods.
bool VORNWebSocketServer::setScriptValueThis(const QScriptValue& scriptValue)
{
    return Plugin_base::setScriptValueThis(scriptValue);
}

bool VORNWebSocketServer::isListening() const
{
    // Both objects are tested because their lives differ: the listener is kept from one run to the
    // next, while m_server is null before the first start and after each stop.
    return m_server && m_listener && m_listener->isListening();
}

QVariant VORNWebSocketServer::clientDescriptors() const
{
    // The map is walked in ascending key order, as in clientAddrs, so the two lists match index by
    // index while no client comes or goes.
    QVariantList list;
    for (auto it = m_clients.constBegin(); it != m_clients.constEnd(); ++it)
        list.append(QVariant(it.key()));
    return list;
}

QVariant VORNWebSocketServer::clientAddrs() const
{
    QVariantList list;
    for (QWebSocket* socket : m_clients)
        list.append(VornAddressText::ipv4(socket->peerAddress()));
    return list;
}

QStringList VORNWebSocketServer::allAddresses() const
{
    return VornAddressText::allAddresses();
}

QString VORNWebSocketServer::mode() const
{
    // m_secureMode is set once listening has succeeded and is reset by serverStop, so an idle
    // server reads as unencrypted even when ssl is on.
    return m_secureMode == QWebSocketServer::SecureMode ? tr("SSL сервер") : tr("без шифрования");
}

QString VORNWebSocketServer::sslProto() const
{
    if (!m_server)
        return QStringLiteral("UnknownProtocol");
    return VORN_SSLUtils::protocolString(m_server->sslConfiguration().sessionCipher());
}

void VORNWebSocketServer::setMaxPendingConnections(int n)
{
    if (!m_server)
        return;
    // This needs a server object, and serverStart puts the number back to kPendingConnections, so
    // a value of the script's own has to be set after the start. It is read back to show what the
    // library kept.
    m_server->setMaxPendingConnections(n);
    m_maxPendingConnections = m_server->maxPendingConnections();
}

void VORNWebSocketServer::setHandshakeTimeout(int ms)
{
    if (!m_server)
        return;
    // The value limits the TLS phase in upgrade as well. It belongs to the server object, so after
    // serverStop the next start begins again with the library's default.
    m_server->setHandshakeTimeout(ms);
    m_handshakeTimeout = m_server->handshakeTimeoutMS();
}

void VORNWebSocketServer::setMaxFrameSize(uint bytes)
{
    // A request for 300000000 is stored as 268435456, the cap. Connected clients get the new limit
    // at once, later ones in onNewConnection.
    m_maxFrameSize = qMin(bytes, kMaxFrameSizeCap);
    for (QWebSocket* socket : qAsConst(m_clients)) {
        socket->setMaxAllowedIncomingFrameSize(m_maxFrameSize);
        socket->setMaxAllowedIncomingMessageSize(m_maxFrameSize);
    }
}

void VORNWebSocketServer::setSsl(bool on)
{
    // The two flags can part: ssl chooses the mode of the server object and may be cleared by
    // setSslPrivateKey, while required keeps what the script asked for and is what tlsReady tests.
    m_keys.ssl = on;
    m_keys.required = on;
}

void VORNWebSocketServer::setSslKeyPass(const QString& pass)
{
    if (isListening())
        return;
    m_keys.setPassPhrase(pass);
    seekAgain();
}

void VORNWebSocketServer::setSslCrtName(const QString& name)
{
    // While listening, the name is stored but no search follows, because sslDir does nothing then.
    m_keys.name = name;
    seekAgain();
}

// A name or pass phrase given after the folder applies to it as well.
void VORNWebSocketServer::seekAgain()
{
    // Before the first search there is no folder to look in again. This lets the script give
    // folder, name and pass phrase in any order.
    if (m_keys.sought())
        sslDir(m_keys.soughtFolder());
}

void VORNWebSocketServer::setListenAddr(const QString& text)
{
    if (isListening())
        return;
    m_listenAddrText = text;
    // An empty text withdraws the script's choice: the address becomes null, and the next pair
    // found may name one again in takePair.
    m_listenAddrGiven = !text.isEmpty();
    m_listenAddress = m_listenAddrGiven ? QHostAddress(text) : QHostAddress();
    if (m_listenAddrGiven && m_listenAddress.isNull())
        report("setListenAddr", tr("недопустимый адрес прослушивания %1").arg(text), 0);
}

void VORNWebSocketServer::setListenPort(int port)
{
    if (!isListening())
        m_listenPort = quint16(port);
}

// The certificate names the address to listen on, unless the script gave
// one: a literal address as it is, "localhost" as the IPv4 loopback, any
// other name as every address.
void VORNWebSocketServer::takePair()
{
    if (traceLog())
        VORN_TRACE << m_keys.key.type() << m_keys.key.algorithm() << m_keys.key.length();
    if (m_listenAddrGiven)
        return;
    const QString name = VORN_SSLUtils::subjectInfo(m_keys.certificate, QSslCertificate::CommonName);
    QHostAddress address(name);
    if (address.isNull())
        address = name.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
            ? QHostAddress(QHostAddress::LocalHost)
            : QHostAddress(QHostAddress::Any);
    m_listenAddress = address;
    m_listenAddrText = address.toString();
}

void VORNWebSocketServer::sslDir(const QString& dir)
{
    // The listening test stands first so that seek, which may replace the pair in m_keys, is not
    // run under a working server.
    if (!isListening() && m_keys.seek(dir))
        takePair();
}

// A server asked for TLS serves no plain text: a page over HTTPS could
// not reach it, and nobody would learn why.
bool VORNWebSocketServer::tlsReady()
{
    if (!m_keys.required || m_keys.found())
        return true;
    const QString reason = m_keys.sought() ? m_keys.notFoundText() : tr("не задан каталог sslDir");
    report("serverStart", tr("сервер не запущен: SSL включен, но нет ключа и сертификата; %1").arg(reason), -1);
    return false;
}

void VORNWebSocketServer::setSslPrivateKey()
{
    if (isListening() || !m_server || !m_keys.ssl || m_keys.key.isNull() || m_keys.certificate.isNull())
        return;
    // This is a copy, so nothing changes for the server until it is handed back at the end. From
    // there upgrade copies it to each wire.
    QSslConfiguration configuration = m_server->sslConfiguration();
    configuration.setProtocol(QSsl::SslProtocol(m_keys.protocol));
    // Clients are not asked for a certificate of their own.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    configuration.setLocalCertificate(m_keys.certificate);
    configuration.setPrivateKey(m_keys.key);
    if (configuration.privateKey().toPem().isEmpty()) {
        m_keys.ssl = false;
        report("setSslPrivateKey", tr("ошибка установки ключа"), -1);
        return;
    }
    if (configuration.localCertificate().toPem().isEmpty()) {
        m_keys.ssl = false;
        report("setSslPrivateKey", tr("ошибка установки сертификата"), -1);
        return;
    }
    m_server->setSslConfiguration(configuration);
}

bool VORNWebSocketServer::serverStart()
{
    if (isListening())
        return true;
    // The library's server never listens itself; it gets its connections from onAccepted through
    // handleConnection. tlsReady is asked before the object is made, so a refused start leaves
    // none behind.
    if (!m_server) {
        if (!tlsReady())
            return false;
        m_server = new QWebSocketServer(QLatin1String(kServerName),
                                        m_keys.ssl ? QWebSocketServer::SecureMode : QWebSocketServer::NonSecureMode,
                                        this);
        m_server->setProxy(QNetworkProxy::NoProxy);
        setSslPrivateKey();
        connect(m_server, &QWebSocketServer::newConnection, this, &VORNWebSocketServer::onNewConnection);
        connect(m_server, &QWebSocketServer::serverError, this, &VORNWebSocketServer::onServerError);
    }
    // The listener survives serverStop, so it is made and connected just once. A second connect to
    // accepted would handle every descriptor twice.
    if (!m_listener) {
        m_listener = new VORNWebSocketListener(this);
        m_listener->setProxy(QNetworkProxy::NoProxy);
        connect(m_listener, &VORNWebSocketListener::accepted, this, &VORNWebSocketServer::onAccepted);
    }
    m_maxPendingConnections = kPendingConnections;
    m_server->setMaxPendingConnections(m_maxPendingConnections);
    m_listener->setMaxPendingConnections(m_maxPendingConnections);
    m_handshakeTimeout = m_server->handshakeTimeoutMS();
    m_traffic = VornTrafficCounters();
    // A null address means all IPv4 interfaces, whereas the Any that takePair may set covers IPv6
    // as well.
    const QHostAddress address = m_listenAddress.isNull() ? QHostAddress(QHostAddress::AnyIPv4) : m_listenAddress;
    if (!m_listener->listen(address, m_listenPort))
        return false;
    // With port 0 the system picks a free one. The number is kept here, so a start after a stop
    // asks for the same port again.
    m_listenPort = m_listener->serverPort();
    emit aTcp(m_listenPort);
    // Set before started goes out, so a handler of that signal already reads the right mode.
    m_secureMode = m_server->secureMode();
    emit started();
    return true;
}

bool VORNWebSocketServer::serverStop()
{
    if (!isListening())
        return true;
    // Clients get a normal close first; connections without a finished handshake are then simply
    // aborted, and the listener closes last.
    removeAllCliens();
    // Connections still in their handshake would become clients of a
    // stopped server.
    for (VORNWebSocketWire* wire : QSet<VORNWebSocketWire*>(m_upgrading))
        wire->abort();
    m_listener->close();
    emit rTcp(m_listenPort);
    m_secureMode = QWebSocketServer::NonSecureMode;
    // Deletion is deferred but the pointer is cleared at once: the tests on m_server in
    // onNewConnection and upgrade then turn late events away, and the next serverStart builds a
    // new object.
    m_server->deleteLater();
    m_server = nullptr;
    m_handshakeTimeout = 0;
    m_traffic = VornTrafficCounters();
    return true;
}

bool VORNWebSocketServer::serverStartStop()
{
    return isListening() ? serverStop() : serverStart();
}

void VORNWebSocketServer::onNewConnection()
{
    QWebSocket* socket = m_server ? m_server->nextPendingConnection() : nullptr;
    if (!socket)
        return;
    // A frame is bounded as well: the library holds a whole frame in
    // memory before it looks at the message it belongs to.
    socket->setMaxAllowedIncomingFrameSize(m_maxFrameSize);
    socket->setMaxAllowedIncomingMessageSize(m_maxFrameSize);
    socket->setProxy(QNetworkProxy::NoProxy);
    connect(socket, &QWebSocket::aboutToClose, this, &VORNWebSocketServer::onAboutToClose);
    connect(socket, &QWebSocket::textMessageReceived, this, &VORNWebSocketServer::onReadyReadT);
    connect(socket, &QWebSocket::binaryMessageReceived, this, &VORNWebSocketServer::onReadyReadB);
    connect(socket, &QWebSocket::disconnected, this, &VORNWebSocketServer::onDisconnected);
    connect(socket, &QWebSocket::readChannelFinished, this, &VORNWebSocketServer::onReadChannelFinished);
    // QWebSocket has both a getter and a signal called error; the string form picks the signal
    // without a cast.
    connect(socket, SIGNAL(error(QAbstractSocket::SocketError)), this, SLOT(onError(QAbstractSocket::SocketError)));
    if (m_ignoreSelfSignSsl)
        connect(socket, &QWebSocket::sslErrors, this, &VORNWebSocketServer::onSslErrors);
    // The wire leaves m_upgrading here and the client enters m_clients below, so the sum that
    // onAccepted compares with the limit stays the same.
    if (VORNWebSocketWire* wire = takeUpgraded(socket))
        watchWire(socket, wire);
    const quint64 descriptor = descriptorOf(socket);
    // Stored before the signal, so a script can answer the client from its connected handler.
    m_clients.insert(descriptor, socket);
    emit connected(descriptor);
}

quint64 VORNWebSocketServer::receivingBytes() const
{
    return m_intake->receivingBytes;
}

// A connection past the client limit is closed before a byte is read.
void VORNWebSocketServer::onAccepted(qintptr descriptor)
{
    // Unfinished handshakes count too: with a limit of 256, 250 clients and 6 wires in
    // m_upgrading, the next connection is refused.
    if (m_clients.size() + m_upgrading.size() >= m_clientLimit) {
        report("onAccepted", tr("превышено число клиентов %1, соединение закрыто").arg(m_clientLimit), 0);
        ::close(int(descriptor));
        return;
    }
    // Every wire gets the same m_intake, which is what makes receivingBytes one total that
    // checkIntake can hold against the bound.
    auto* wire = new VORNWebSocketWire(m_intake, this);
    // Until take succeeds, the descriptor still belongs to this method, which has to close it.
    if (!wire->take(descriptor)) {
        ::close(int(descriptor));
        delete wire;
        return;
    }
    // The wire must be in the set before handleConnection, since onNewConnection looks for it
    // there through takeUpgraded.
    m_upgrading.insert(wire);
    // The wire is already being destroyed when this runs, so its pointer serves only as a key.
    connect(wire, &QObject::destroyed, this, [this, wire] { m_upgrading.remove(wire); });
    // A wire still in the set has no QWebSocket tied to it by watchWire, so it must arrange its
    // own deletion when the connection ends. Once taken out, it goes with its socket.
    connect(wire, &QAbstractSocket::disconnected, this, [this, wire] {
        if (m_upgrading.contains(wire))
            wire->deleteLater();
    });
    if (m_server->secureMode() != QWebSocketServer::SecureMode) {
        m_server->handleConnection(wire);
        return;
    }
    upgrade(wire);
}

// TLS first, within the handshake time-out, then the WebSocket handshake.
void VORNWebSocketServer::upgrade(VORNWebSocketWire* wire)
{
    wire->setSslConfiguration(m_server->sslConfiguration());
    if (m_ignoreSelfSignSsl)
        connect(wire, QOverload<const QList<QSslError>&>::of(&QSslSocket::sslErrors), this,
                &VORNWebSocketServer::onSslErrors);
    // serverStop may have dropped the server object while the encryption was being negotiated,
    // hence the test.
    connect(wire, &QSslSocket::encrypted, this, [this, wire] {
        if (m_server)
            m_server->handleConnection(wire);
    });
    // With the wire as context, the timer is void if the wire is deleted earlier. An abort emits
    // disconnected, and the handler from onAccepted then deletes the wire.
    QTimer::singleShot(m_server->handshakeTimeoutMS(), wire, [wire] {
        if (!wire->isEncrypted())
            wire->abort();
    });
    // This comes last, when the configuration is set and the handlers for its outcome are
    // connected.
    wire->startServerEncryption();
}

VORNWebSocketWire* VORNWebSocketServer::takeUpgraded(const QWebSocket* socket)
{
    for (VORNWebSocketWire* wire : qAsConst(m_upgrading)) {
        // QWebSocket does not give out the socket it runs on, so its wire is recognised by the
        // peer's port and address.
        if (wire->peerPort() == socket->peerPort() && wire->peerAddress() == socket->peerAddress()) {
            // Returning straight after the removal keeps the loop from going on over a changed
            // set.
            m_upgrading.remove(wire);
            return wire;
        }
    }
    return nullptr;
}

void VORNWebSocketServer::watchWire(QWebSocket* socket, VORNWebSocketWire* wire)
{
    // From here on the wire lives as long as the QWebSocket. The handlers below use the socket as
    // context, so they end with it.
    connect(socket, &QObject::destroyed, wire, &QObject::deleteLater);
    connect(wire, &VORNWebSocketWire::unmaskedFrame, socket, [this, socket, wire] {
        report("onReadyRead", tr("кадр клиента %1 без маски, соединение закрыто").arg(descriptorOf(socket)), 0);
        closeRefused(socket, wire, QWebSocketProtocol::CloseCodeProtocolError, tr("Кадр без маски"));
    });
    connect(wire, &VORNWebSocketWire::received, socket, [this, socket, wire] { checkIntake(socket, wire); });
    // Started after the connects, so that what the scan finds already has a handler.
    wire->startScan();
}

// A refused client counts no more against what all may hold, and gets a
// moment to answer the close before it is cut off.
void VORNWebSocketServer::closeRefused(QWebSocket* socket, VORNWebSocketWire* wire,
                                       QWebSocketProtocol::CloseCode code, const QString& reason)
{
    wire->releaseIntake();
    socket->close(code, reason);
    // The socket is the timer's context: if the client answers and the socket is deleted in time,
    // the abort does not run.
    QTimer::singleShot(kCloseGraceMs, socket, [socket] { socket->abort(); });
}

// The client whose bytes bring the whole over the bound is the one closed.
void VORNWebSocketServer::checkIntake(QWebSocket* socket, VORNWebSocketWire* wire)
{
    // The state test keeps a client whose close has begun from being refused again as more bytes
    // arrive. With a bound of 268435456 and three clients sending 100000000 bytes each, the one
    // whose bytes pass the bound is closed and the other two go on.
    if (m_intake->receivingBytes <= m_maxReceivingBytes || socket->state() != QAbstractSocket::ConnectedState)
        return;
    report("onReadyRead", tr("превышен объём принимаемых сообщений %1 байт, клиент %2 закрыт")
                              .arg(m_maxReceivingBytes)
                              .arg(descriptorOf(socket)),
           0);
    closeRefused(socket, wire, QWebSocketProtocol::CloseCodeTooMuchData, tr("Сообщение слишком большое"));
}

// A client that does not take what is sent to it would make the server
// hold it all; past the bound it is dropped, after the send that is going on.
void VORNWebSocketServer::checkQueue(QWebSocket* socket)
{
    // Measured after the frame has been queued, so one large frame can pass the bound by itself;
    // exactly the bound is still allowed.
    const qint64 queued = socket->bytesToWrite();
    if (queued <= qint64(m_maxQueuedBytes))
        return;
    report("sendClient", tr("клиент %1 не забирает данные: в очереди %2 байт, соединение закрыто")
                             .arg(descriptorOf(socket))
                             .arg(queued),
           0);
    // An abort right here could run onDisconnected, which removes the client from m_clients while
    // sendAllClients is still looping over that map.
    QTimer::singleShot(0, socket, [socket] { socket->abort(); });
}

// The library closes a client for a broken frame, bad text or a message
// over the limit without a word: the code and the reason it sent are told.
void VORNWebSocketServer::reportDrop(QWebSocket* socket)
{
    static const QSet<int> refusals{1002, 1003, 1007, 1008, 1009, 1010, 1011};
    if (!refusals.contains(int(socket->closeCode())))
        return;
    const QString text = tr("клиент %1 отключён: код %2 (%3)")
                             .arg(descriptorOf(socket))
                             .arg(int(socket->closeCode()))
                             .arg(socket->closeReason());
    report("onDisconnected", text, 0);
    emit error(descriptorOf(socket), text);
}

void VORNWebSocketServer::onDisconnected()
{
    auto* socket = qobject_cast<QWebSocket*>(sender());
    if (!socket)
        return;
    const quint64 descriptor = descriptorOf(socket);
    // The entry goes before any signal, so handlers no longer count this client. After
    // removeClient or removeAllCliens it is already gone and this does nothing, but disconnected
    // is still emitted.
    m_clients.remove(descriptor);
    // Deletion waits for the event loop, so reportDrop can still read the close code and reason.
    socket->deleteLater();
    reportDrop(socket);
    emit disconnected(descriptor);
}

void VORNWebSocketServer::onAboutToClose()
{
    if (auto* socket = qobject_cast<QWebSocket*>(sender()))
        emit aboutToClose(descriptorOf(socket));
}

void VORNWebSocketServer::onReadChannelFinished()
{
    if (auto* socket = qobject_cast<QWebSocket*>(sender()))
        emit readChannelFinished(descriptorOf(socket));
}

void VORNWebSocketServer::onError(QAbstractSocket::SocketError)
{
    if (auto* socket = qobject_cast<QWebSocket*>(sender()))
        emit error(descriptorOf(socket), socket->errorString());
}

void VORNWebSocketServer::onSslErrors(const QList<QSslError>& errors)
{
    const QList<QSslError> ignored = VORN_SSLUtils::ignorableErrors(errors, traceLog());
    auto* socket = qobject_cast<QSslSocket*>(sender());
    // The call has to come while sslErrors is being emitted, which the direct connection made in
    // upgrade ensures. Errors outside the list are not ignored.
    if (socket && !ignored.isEmpty())
        socket->ignoreSslErrors(ignored);
}

void VORNWebSocketServer::onServerError(QWebSocketProtocol::CloseCode closeCode)
{
    emit serverError(closeCodeName(closeCode));
}

// The library refuses larger messages itself; this guards the script
// should that limit ever be lifted.
bool VORNWebSocketServer::messageFits(QWebSocket* socket, qint64 length)
{
    if (quint64(length) <= m_maxFrameSize)
        return true;
    report("onReadyRead", tr("превышен максимальный размер входного WebSocket-сообщения"), 0);
    socket->close(QWebSocketProtocol::CloseCodeTooMuchData, tr("Сообщение слишком большое"));
    return false;
}

void VORNWebSocketServer::onReadyReadT(const QString& text)
{
    auto* socket = qobject_cast<QWebSocket*>(sender());
    // A text of at most a third of the limit in characters fits whatever
    // they are: only a longer one is measured in UTF-8.
    const bool surelyFits = quint64(text.size()) * 3 <= m_maxFrameSize;
    if (!socket || !messageFits(socket, surelyFits ? text.size() : text.toUtf8().size()))
        return;
    // A text is counted in UTF-16 units, not in bytes, and sendFrame counts the same way: six
    // Cyrillic letters add 6, though they take 12 bytes on the wire.
    m_traffic.countIn(text.size());
    emit readyRead(QVariant(text), descriptorOf(socket));
}

void VORNWebSocketServer::onReadyReadB(const QByteArray& bytes)
{
    auto* socket = qobject_cast<QWebSocket*>(sender());
    if (!socket || !messageFits(socket, bytes.size()))
        return;
    m_traffic.countIn(bytes.size());
    emit readyRead(QVariant(bytes), descriptorOf(socket));
}

QWebSocket* VORNWebSocketServer::client(quint64 descriptor, const char* function)
{
    // The number is only looked up and never turned back into a pointer, so a descriptor kept
    // after its client has gone finds nothing, unless a newer socket has got the same address.
    QWebSocket* socket = m_clients.value(descriptor);
    if (!socket && traceLog())
        report(function, tr("не найден клиент с дескриптором %1").arg(descriptor), 0);
    return socket;
}

bool VORNWebSocketServer::removeClient(qulonglong descriptor)
{
    QWebSocket* socket = client(descriptor, "removeClient");
    if (!socket)
        return false;
    // Taken out first, so handlers that run during the close no longer find the client.
    m_clients.remove(descriptor);
    closeNormally(socket);
    return true;
}

void VORNWebSocketServer::removeAllCliens()
{
    // The first key is fetched anew each round instead of iterating, because closing can run
    // handlers that change m_clients.
    while (!m_clients.isEmpty())
        closeNormally(m_clients.take(m_clients.firstKey()));
}

// Messages sent wait for the event loop to go out together; what waits
// goes before the close frame and the socket.
void VORNWebSocketServer::closeNormally(QWebSocket* socket)
{
    socket->flush();
    socket->close(QWebSocketProtocol::CloseCodeNormal, QString());
    socket->deleteLater();
}

QString VORNWebSocketServer::getPeerAddress(qulonglong descriptor)
{
    QWebSocket* socket = client(descriptor, "getPeerAddress");
    return socket ? VornAddressText::ipv4(socket->peerAddress()) : QStringLiteral("0.0.0.0-");
}

QString VORNWebSocketServer::getSslProto(qulonglong descriptor)
{
    QWebSocket* socket = client(descriptor, "getSslProto");
    return socket ? VORN_SSLUtils::protocolString(socket->sslConfiguration().sessionCipher())
                  : QStringLiteral("UnknownProtocol");
}

// Text goes as a text frame; sendClient sends a byte array as it is, even
// empty; anything else goes as the bytes the blob copy makes of it.
bool VORNWebSocketServer::frameFor(const QVariant& message, bool bytesAsThey, Frame* frame)
{
    // The exact type is asked for, not whether it converts: a number would convert to a string
    // too, but has to go as bytes.
    if (message.userType() == QMetaType::QString) {
        frame->text = true;
        frame->string = message.toString();
        return true;
    }
    if (bytesAsThey && message.userType() == QMetaType::QByteArray) {
        frame->bytes = message.toByteArray();
        return true;
    }
    QString refusal;
    frame->bytes = VornFraming::rawBytes(message, &refusal);
    // An empty result counts as a refusal here; an empty binary frame is possible only through the
    // bytesAsThey branch above.
    if (!frame->bytes.isEmpty())
        return true;
    if (refusal.isEmpty())
        refusal = tr("тип данных '%1' (%2) не поддерживается").arg(QLatin1String(message.typeName())).arg(message.userType());
    report("sendClient", refusal, 0);
    return false;
}

qint64 VORNWebSocketServer::sendFrame(QWebSocket* socket, const Frame& frame)
{
    const qint64 sent = frame.text ? socket->sendTextMessage(frame.string) : socket->sendBinaryMessage(frame.bytes);
    m_traffic.countOut(frame.text ? frame.string.size() : frame.bytes.size());
    checkQueue(socket);
    return sent;
}

void VORNWebSocketServer::sendAllClients(const QVariant& message)
{
    Frame frame;
    // The frame is built once and shared by all clients, so a refused message is reported once and
    // reaches nobody.
    if (!frameFor(message, false, &frame))
        return;
    for (QWebSocket* socket : qAsConst(m_clients))
        sendFrame(socket, frame);
}

void VORNWebSocketServer::sendAllClients(const QScriptValue& message)
{
    sendAllClients(VornScriptMessage::variant(message));
}

qint64 VORNWebSocketServer::sendClient(const QVariant& message, quint64 descriptor)
{
    QWebSocket* socket = client(descriptor, "sendClient");
    Frame frame;
    // The client is checked first, so for an unknown descriptor the message is not converted at
    // all.
    if (!socket || !frameFor(message, true, &frame))
        return 0;
    return sendFrame(socket, frame);
}

// A text goes into its frame as it is; the other forms go through the
// variant the blob copy reads.
qint64 VORNWebSocketServer::sendScriptMessage(const QScriptValue& message, quint64 descriptor)
{
    if (!message.isString())
        return sendClient(VornScriptMessage::variant(message), descriptor);
    QWebSocket* socket = client(descriptor, "sendClient");
    if (!socket)
        return 0;
    Frame frame;
    frame.text = true;
    frame.string = message.toString();
    return sendFrame(socket, frame);
}

// Either order of the two arguments is taken: the one that carries the
// descriptor as a number (or as an object's data) names the client. A
// number has no data, so it is asked first.
qlonglong VORNWebSocketServer::sendClient(const QScriptValue& message, const QScriptValue& descrip)
{
    // Script numbers are doubles, exact for whole numbers up to 2 to the power 53, and user-space
    // addresses on common 64-bit platforms stay below that.
    if (descrip.isNumber())
        return sendScriptMessage(message, quint64(descrip.toNumber()));
    const QScriptValue descriptorData = descrip.data();
    if (descriptorData.isValid())
        return sendScriptMessage(message, quint64(descriptorData.toNumber()));
    const QScriptValue data = message.data();
    // Here the arguments are swapped: message carries the descriptor in its data and descrip is
    // what gets sent. Without data the descriptor is 0, which is no socket's address, so the call
    // returns 0.
    return sendScriptMessage(descrip, data.isValid() ? quint64(data.toNumber()) : 0);
}
