/*
 * Gives scripts a WebSocket client that opens, awaits, uses and drops a socket object. The
 * connectToServer forms sort out whether they got a url or a host and port, and end in the one
 * that stores the url, opens the socket and waits for the result. Unencrypted raw text goes
 * straight to the socket, other messages through m_endpoint, whose bytes leave by write. m_closing
 * is shared by closing, waiting and sending, so that a close can cut a pause short; a new connect
 * clears it.
 */
#include "vornwebsocketclient.h"

#include <QEventLoop>
#include <QScriptEngine>
#include <QtNetwork/QSslConfiguration>
#include <QtNetwork/QSslSocket>

#include "vorn_sslutils.h"
#include "vornaddresstext.h"
#include "vornconnectionwait.h"
#include "vornenumstring.h"
#include "vornscriptmessage.h"
#include "vornsleeper.h"
#include "vornvaluenesting.h"
#include "vornwebsocket.h"
#include "vorntcplinkreport.h"

namespace {

constexpr int kDefaultConnectMs = 2000;
constexpr int kDefaultTimeoutMs = 2000;
// Scripts do not see it: a WebSocket message arrives whole.
constexpr uchar kIntrvalMs = 1;
constexpr int kDefaultWaitMs = 5000;
constexpr int kFlushPauseMs = 5;

} // namespace

// The trace flag is handed to m_endpoint as a function, so a later change of it is seen.
VORNWebSocketClient::VORNWebSocketClient(QObject* parent, QScriptEngine* engine)
    : Plugin_base(parent, engine)
    , VORNFramedSettings(kDefaultTimeoutMs, kIntrvalMs)
    , m_endpoint(m_framing, *this,
                 [this](const char* function, const QString& text, int level) { report(function, text, level); },
                 [this] { return traceLog(); })
{
    m_framing.setRaw(true);
    if (parent)
        Plugin_base::connect_msg(this);
}

VORNWebSocketClient::~VORNWebSocketClient()
{
    if (isOpen())
        closeConnection();
    // Closing may already have run onDisconnected, which clears m_socket, hence the second look.
    if (m_socket)
        m_socket->deleteLater();
}

void VORNWebSocketClient::report(const char* function, const QString& text, int level)
{
    emit s_msg(__FILE__, __LINE__, function, text, level);
}

bool VORNWebSocketClient::setScriptValueThis(const QScriptValue& scriptValue)
{
    return Plugin_base::setScriptValueThis(scriptValue);
}

void VORNWebSocketClient::setMaxFrameSize(uint bytes)
{
    m_framing.setMaxFrameSize(bytes);
    if (m_socket) {
        // The limit is read back from m_framing, so socket and framing hold the same value.
        m_socket->setMaxAllowedIncomingFrameSize(m_framing.maxFrameSize());
        m_socket->setMaxAllowedIncomingMessageSize(m_framing.maxFrameSize());
    }
}

bool VORNWebSocketClient::setUrl(const QVariant& value)
{
    return VORNWebSocket::parseUrl(value, &m_url);
}

QScriptValue VORNWebSocketClient::scriptUrl() const
{
    return engine() ? engine()->toScriptValue(url()) : QScriptValue();
}

void VORNWebSocketClient::setScriptUrl(const QScriptValue& value)
{
    // The engine comes from the value itself; a value bound to none is ignored, as there is no
    // context to convert it in.
    QScriptEngine* assigning = value.engine();
    QVariant variant;
    if (assigning && VornValueNesting::convertWithin(value, &variant, assigning->currentContext()))
        setUrl(variant);
}

void VORNWebSocketClient::createSocket()
{
    // An existing socket is kept, so the url form of connectToServer can follow the host form
    // without losing the TLS configuration set there.
    if (m_socket)
        return;
    m_socket = new VORNWebSocket(m_origin, m_version, this);
    // A frame is bounded as well: the library holds a whole frame in
    // memory before it looks at the message it belongs to.
    m_socket->setMaxAllowedIncomingFrameSize(m_framing.maxFrameSize());
    m_socket->setMaxAllowedIncomingMessageSize(m_framing.maxFrameSize());
    connect(m_socket, &VORNWebSocket::connected, this, &VORNWebSocketClient::onConnected);
    connect(m_socket, &VORNWebSocket::disconnected, this, &VORNWebSocketClient::onDisconnected);
    connect(m_socket, &VORNWebSocket::errorInt, this, &VORNWebSocketClient::onError);
}

bool VORNWebSocketClient::isOpen() const
{
    return m_socket && m_socket->isOpen();
}

bool VORNWebSocketClient::isConnected() const
{
    return m_socket && m_socket->isConnected();
}

bool VORNWebSocketClient::isConnectionPending() const
{
    // Host lookup counts here though isOpen leaves it out, so a time-out during the lookup is
    // reported as one too.
    return m_socket
        && (m_socket->state() == QAbstractSocket::HostLookupState || m_socket->state() == QAbstractSocket::ConnectingState);
}

QString VORNWebSocketClient::localAddress() const
{
    return m_socket ? m_socket->localAddressText() : QString();
}

QString VORNWebSocketClient::localAddressV6() const
{
    return m_socket ? m_socket->localAddressV6() : QString();
}

int VORNWebSocketClient::localPort() const
{
    return m_socket ? m_socket->localPortNumber() : 0;
}

QString VORNWebSocketClient::peerAddress() const
{
    return m_socket ? m_socket->peerAddressText() : QString();
}

QString VORNWebSocketClient::peerAddressV6() const
{
    return m_socket ? m_socket->peerAddressV6() : QString();
}

int VORNWebSocketClient::peerPort() const
{
    return m_socket ? m_socket->peerPortNumber() : 0;
}

QString VORNWebSocketClient::peerName() const
{
    return m_socket ? m_socket->peerName() : QString();
}

QString VORNWebSocketClient::protocolString() const
{
    return m_socket ? m_socket->protocolString() : QStringLiteral("UnknownProtocol");
}

QString VORNWebSocketClient::encryptionMethod() const
{
    return m_socket ? m_socket->encryptionMethod() : QStringLiteral("UnknownProtocol");
}

QString VORNWebSocketClient::authenticationMethod() const
{
    return m_socket ? m_socket->authenticationMethod() : QStringLiteral("UnknownProtocol");
}

QString VORNWebSocketClient::keyExchangeMethod() const
{
    return m_socket ? m_socket->keyExchangeMethod() : QStringLiteral("UnknownProtocol");
}

int VORNWebSocketClient::supportedBits() const
{
    return m_socket ? m_socket->supportedBits() : -1;
}

int VORNWebSocketClient::usedBits() const
{
    return m_socket ? m_socket->usedBits() : -1;
}

void VORNWebSocketClient::setSslProto(const QString& name)
{
    QString failure;
    if (!VORN_SSLUtils::protocolSetting(name, m_ssl, &m_protocol, &failure))
        report("setSslProto", failure, -1);
}

QString VORNWebSocketClient::enumSocketType(int v)
{
    return getEnumString(&QAbstractSocket::staticMetaObject, v, "SocketType");
}

QString VORNWebSocketClient::enumSocketError(int v)
{
    return getEnumString(&QAbstractSocket::staticMetaObject, v, "SocketError");
}

QString VORNWebSocketClient::enumSocketState(int v)
{
    return getEnumString(&QAbstractSocket::staticMetaObject, v, "SocketState");
}

QString VORNWebSocketClient::enumNetworkLayerProtocol(int v)
{
    return getEnumString(&QAbstractSocket::staticMetaObject, v, "NetworkLayerProtocol");
}

bool VORNWebSocketClient::waitForConnection()
{
    return waitForConnection(kDefaultWaitMs);
}

bool VORNWebSocketClient::waitForConnection(int ms)
{
    if (!m_socket)
        return false;
    const VornConnectionWait::Link link {
        [this] { return closing(); }, [this] { return isConnected(); }, [this] { return isConnectionPending(); },
        [this](QEventLoop& loop) {
            // Either signal ends the loop early. The loop is the receiver, so these connections go
            // when it is destroyed.
            connect(m_socket, &VORNWebSocket::connected, &loop, &QEventLoop::quit);
            connect(m_socket, &VORNWebSocket::errorInt, &loop, &QEventLoop::quit);
        }};
    const VornConnectionWait::Outcome outcome = VornConnectionWait::run(ms, VornConnectionWait::kClientSlices, link);
    // The state is asked again after the wait: only a socket still on its way is aborted and
    // reported as timed out.
    if (outcome == VornConnectionWait::Outcome::TimedOut && isConnectionPending())
        setConnectionTimeoutError();
    return outcome == VornConnectionWait::Outcome::Up;
}

void VORNWebSocketClient::setConnectionTimeoutError()
{
    if (!m_socket)
        return;
    // Aborted first, so the link cannot come up after the failure was announced. The signals are
    // emitted by hand; SocketTimeoutError is 5, so the text starts with "5: ".
    m_socket->abort();
    emit errorInt(QAbstractSocket::SocketTimeoutError);
    emit error(QStringLiteral("%1: %2").arg(int(QAbstractSocket::SocketTimeoutError)).arg(tr("таймаут соединения")));
}

bool VORNWebSocketClient::connectToServer()
{
    return connectToServer(QVariant(), kDefaultConnectMs);
}

bool VORNWebSocketClient::connectToServer(const QVariant& url)
{
    return connectToServer(url, kDefaultConnectMs);
}

bool VORNWebSocketClient::connectToServer(const QVariant& url, int timeOut)
{
    // A mark left by an earlier closeConnection would otherwise tell the new wait from the start
    // that the client is closing.
    m_closing.storeRelease(0);
    if (url.isValid() && !setUrl(url))
        return false;
    if (!m_url.isValid())
        return false;
    createSocket();
    m_socket->open(m_url);
    // open only starts the connection; the result comes in while this wait runs.
    const bool ok = waitForConnection(timeOut);
    if (traceLog())
        report("connectToServer", tr("%1 к %2://%3:%4")
                                      .arg(ok ? tr("подсоединился") : tr("не подсоединился"),
                                           m_ssl ? QStringLiteral("wss") : QStringLiteral("ws"), m_url.host())
                                      .arg(m_url.port()),
               ok ? 1 : -1);
    return ok;
}

// A script's connectToServer("ws://host:port/", 3000) reaches the name and
// port form: a text with a WebSocket scheme is a URL, and the number after
// it its time-out.
bool VORNWebSocketClient::isUrlText(const QString& text)
{
    return text.startsWith(QLatin1String("ws://"), Qt::CaseInsensitive)
        || text.startsWith(QLatin1String("wss://"), Qt::CaseInsensitive);
}

bool VORNWebSocketClient::connectToServer(const QString& serverName, int port)
{
    // For a WebSocket url the number is milliseconds: 3000 waits up to three seconds. For a plain
    // host such as localhost, 8080 is the port and the wait is 2000 ms.
    if (isUrlText(serverName))
        return connectToServer(QVariant(serverName), port);
    return connectToServer(serverName, port, kDefaultConnectMs);
}

// A host QUrl is a plain object whose data holds the URL.
bool VORNWebSocketClient::connectToServer(const QScriptValue& target, int portOrTimeOut)
{
    if (target.isString())
        return connectToServer(target.toString(), portOrTimeOut);
    const QVariant held = target.data().toVariant();
    // Whatever is not a held QUrl goes on as its plain variant, so an object with a "url" entry
    // works as well, through the map case of parseUrl.
    return connectToServer(held.userType() == QMetaType::QUrl ? held : target.toVariant(), portOrTimeOut);
}

bool VORNWebSocketClient::connectToServer(const QString& serverName, int port, int timeOut)
{
    if (isUrlText(serverName)) {
        QUrl url(serverName, QUrl::TolerantMode);
        // The url's own port wins; the argument fills in only when the url names none.
        if (url.port() == -1)
            url.setPort(port & 0xFFFF);
        return connectToServer(QVariant(url), timeOut);
    }
    m_closing.storeRelease(0);
    if (isOpen()) {
        m_socket->close(QWebSocketProtocol::CloseCodeNormal, QString());
        m_socket->abort();
    }
    QUrl url(serverName, QUrl::TolerantMode);
    // A bare host name parses as a path: it names the host here.
    if (url.host().isEmpty())
        url = QUrl(QStringLiteral("//") + serverName, QUrl::TolerantMode);
    // QUrl takes ports up to 65535; the mask keeps the low 16 bits, so 65616 becomes 80. The
    // argument replaces a port written in the name.
    url.setPort(port & 0xFFFF);
    if (m_ssl) {
        if (!QSslSocket::supportsSsl()) {
            report("connectToServer", tr("нет поддержки SSL, установите OpenSSL"), -1);
            if (m_socket)
                m_socket->deleteLater();
            // deleteLater leaves the object alive for now, so the pointer is cleared here;
            // otherwise createSocket would take up a socket due for deletion.
            m_socket = nullptr;
            return false;
        }
        // m_protocol starts at -1, which is QSsl::UnknownProtocol, so a first TLS connection
        // without a choice by setSslProto asks for TLS 1.2 or later.
        if (m_protocol == int(QSsl::UnknownProtocol))
            m_protocol = int(QSsl::TlsV1_2OrLater);
    } else {
        m_protocol = int(QSsl::AnyProtocol);
    }
    createSocket();
    QSslConfiguration configuration = m_socket->sslConfiguration();
    configuration.setProtocol(QSsl::SslProtocol(m_protocol));
    m_socket->setSslConfiguration(configuration);
    // The scheme follows the ssl setting and replaces one the name brought along; it is what makes
    // QWebSocket encrypt.
    url.setScheme(m_ssl ? QStringLiteral("wss") : QStringLiteral("ws"));
    return connectToServer(QVariant(url), timeOut);
}

void VORNWebSocketClient::resetConnectionState()
{
    // Runs both on connecting and on closing, so neither the counters nor the framing's peer state
    // carry over to another connection.
    m_endpoint.counters = VornTrafficCounters();
    m_framing.resetPeer();
    m_framing.setProtoSelf(m_framing.protoSelf());
}

void VORNWebSocketClient::closeConnection()
{
    // Marked even when nothing is open, so a wait during host lookup, which isOpen does not count,
    // also learns of the close.
    m_closing.testAndSetOrdered(0, 1);
    if (!isOpen())
        return;
    if (traceLog())
        report("closeConnection",
               tr("закрыть соединение с %1:%2").arg(m_socket->peerAddressText()).arg(m_socket->peerPort()), 1);
    m_socket->close(QWebSocketProtocol::CloseCodeNormal, QString());
    // close can lead to onDisconnected, which clears m_socket, so it is looked at again before
    // abort.
    if (m_socket)
        m_socket->abort();
    m_framing.setCrypt(false);
    resetConnectionState();
}

bool VORNWebSocketClient::addRootCert(const QString& caFileName)
{
    QString failure;
    QString certificateReport;
    if (!VORNWebSocket::trustRootCertificate(caFileName, &failure, &certificateReport)) {
        report("addRootCert", failure, -1);
        return false;
    }
    if (traceLog())
        report("addRootCert", certificateReport, 1);
    return true;
}

qlonglong VORNWebSocketClient::sendMessage(const QScriptValue& message)
{
    return sendValue(VornScriptMessage::variant(message));
}

// Raw text goes as a text message while nothing encrypts it.
qlonglong VORNWebSocketClient::sendValue(const QVariant& message)
{
    if (!isOpen())
        return 0;
    // The endpoint takes framed or encrypted messages and anything that is not text. Only the text
    // path below goes round it and therefore counts its bytes itself.
    if (!raw() || crypt() || message.userType() != QMetaType::QString)
        return m_endpoint.send(message);
    const qint64 sent = flushed(m_socket->sendTextMessage(message.toString()));
    if (sent > 0)
        m_endpoint.counters.countOut(sent);
    return sent;
}

qint64 VORNWebSocketClient::flushed(qint64 sent)
{
    // The message may still be buffered when flush reports no progress. The amount sent is
    // returned unchanged, whether or not there was a pause.
    if (sent > 0 && m_socket && !m_socket->flush())
        Sleeper::msleep(kFlushPauseMs, &m_closing);
    return sent;
}

qint64 VORNWebSocketClient::write(const QByteArray& bytes)
{
    return flushed(m_socket->sendBinaryMessage(bytes));
}

QString VORNWebSocketClient::sendLine(bool rawSend, qint64 size) const
{
    return VornTcpLinkReport::sendLine(rawSend, crypt(), compressor(), m_socket->peerAddressText(), m_socket->peerPort(),
                                       size);
}

void VORNWebSocketClient::onConnected()
{
    resetConnectionState();
    if (traceLog())
        report("onConnected", QStringLiteral("WebSocket connected"), 2);
    // Tied only now, so state changes made while connecting are not passed on to scripts, yet
    // before connected is emitted, so an answer to what a handler sends is not missed.
    connect(m_socket, &QWebSocket::pong, this, &VORNWebSocketClient::onPong);
    connect(m_socket, &QWebSocket::stateChanged, this, &VORNWebSocketClient::stateChanged);
    connect(m_socket, &QWebSocket::readChannelFinished, this, &VORNWebSocketClient::readChannelFinished);
    connect(m_socket, &QWebSocket::textFrameReceived, this, &VORNWebSocketClient::textFrameReceived);
    connect(m_socket, &QWebSocket::binaryFrameReceived, this, &VORNWebSocketClient::binaryFrameReceived);
    connect(m_socket, &VORNWebSocket::readyRead, this, [this](const QVariant& message) {
        m_endpoint.counters.countIn(message.userType() == QMetaType::QString ? message.toString().size()
                                                                             : message.toByteArray().size());
        emit readyRead(message);
    });
    emit connected();
}

void VORNWebSocketClient::onDisconnected()
{
    // Emitted while m_socket is still set, so a handler can reach the socket through the getters.
    // It is deleted later and not at once, because it is the sender and goes on in its own
    // onDisconnected.
    emit disconnected();
    if (m_socket)
        m_socket->deleteLater();
    m_socket = nullptr;
}

void VORNWebSocketClient::onPong(quint64 elapsedTime, const QByteArray& payload)
{
    // The payload may hold any bytes, so it is logged in hex: "hi" shows as 6869.
    qInfo("pong: %llu %s", static_cast<unsigned long long>(elapsedTime), payload.toHex().constData());
}

void VORNWebSocketClient::onError(QAbstractSocket::SocketError code)
{
    emit errorInt(code);
    auto* socket = qobject_cast<VORNWebSocket*>(sender());
    // The wording comes from the socket that raised the error, as a handler of errorInt may have
    // changed m_socket.
    const QString text = QStringLiteral("%1: %2").arg(int(code)).arg(socket ? socket->errorString()
                                                                           : enumSocketError(int(code)));
    if (traceLog())
        report("onError", text, -1);
    emit error(text);
}
