/*
 * Drives one WebSocket link over QWebSocket: it stores a url, opens and closes the link, sends
 * text or binary messages and counts traffic. Events of the base class land in private slots,
 * which keep the counters and pass the events on through this class's own signals. A valid url has
 * to be stored, by setUrl or along with connectToServer, before open is reached.
 */
#include "vornwebsocket.h"

#include <QtNetwork/QNetworkProxy>
#include <QtNetwork/QSslConfiguration>

#include "plugin_base.h"
#include "vorn_sslutils.h"
#include "vornaddresstext.h"
#include "vornframing.h"
#include "vornscriptmessage.h"
#include "vornsleeper.h"
#include "vornsockettypes.h"

namespace {

constexpr int kFlushPauseMs = 5;

} // namespace

// Before C++17 a static constexpr member needs this definition once its address is taken, as
// onConnected does through QLatin1String.
constexpr char VORNWebSocket::kGreeting[];

VORNWebSocket::VORNWebSocket(const QString& origin, QWebSocketProtocol::Version version, QObject* parent)
    : QWebSocket(origin, version, parent)
{
    setProxy(QNetworkProxy::NoProxy);
    VornSocketTypes::registerAll();
    if (parent)
        Plugin_base::connect_msg(this);
    // The signals are named through QWebSocket because this class declares connected and
    // disconnected again; &VORNWebSocket::connected would tie onConnected to the signal it emits
    // itself.
    connect(this, &QWebSocket::textMessageReceived, this, &VORNWebSocket::onReadyReadT);
    connect(this, &QWebSocket::binaryMessageReceived, this, &VORNWebSocket::onReadyReadB);
    connect(this, &QWebSocket::connected, this, &VORNWebSocket::onConnected);
    connect(this, &QWebSocket::disconnected, this, &VORNWebSocket::onDisconnected);
    connect(this, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this, &VORNWebSocket::onError);
}

VORNWebSocket::~VORNWebSocket()
{
    if (isOpen())
        closeConnection();
}

void VORNWebSocket::report(const char* function, const QString& text, int level)
{
    emit s_msg(__FILE__, __LINE__, function, text, level);
}

void VORNWebSocket::msg(const char* fl, int ln, const char* fn, const QString& msg, int val)
{
    emit s_msg(fl, ln, fn, msg, val);
}

// A text that does not parse leaves url as it was, and the result then speaks of that earlier
// value. A map without a "url" entry gives an empty text, which is an invalid QUrl and changes
// nothing.
bool VORNWebSocket::parseUrl(const QVariant& value, QUrl* url)
{
    if (!value.isValid())
        return false;
    QString text;
    switch (value.userType()) {
    case QMetaType::QUrl:
        *url = value.toUrl();
        return url->isValid();
    case QMetaType::QString:
        text = value.toString();
        break;
    case QMetaType::QVariantMap:
        text = value.toMap().value(QStringLiteral("url")).toString();
        break;
    default:
        return url->isValid();
    }
    const QUrl parsed(text, QUrl::TolerantMode);
    if (parsed.isValid())
        *url = parsed;
    return url->isValid();
}

bool VORNWebSocket::trustRootCertificate(const QString& fileName, QString* failure, QString* report)
{
    const QSslCertificate certificate = VORN_SSLUtils::addRootCertificate(fileName, failure);
    if (certificate.isNull())
        return false;
    *report = QStringLiteral("certInfo:\n") + VORN_SSLUtils::certInfo(certificate, QString(), fileName);
    return true;
}

bool VORNWebSocket::setUrl(const QVariant& value)
{
    if (isOpen())
        return false;
    return parseUrl(value, &m_url);
}

bool VORNWebSocket::isOpen() const
{
    return state() == QAbstractSocket::ConnectedState || state() == QAbstractSocket::ConnectingState;
}

bool VORNWebSocket::isConnected() const
{
    return state() == QAbstractSocket::ConnectedState;
}

QString VORNWebSocket::localAddressText() const
{
    return VornAddressText::ipv4(localAddress());
}

QString VORNWebSocket::localAddressV6() const
{
    return VornAddressText::ipv6(localAddress());
}

QString VORNWebSocket::peerAddressText() const
{
    return VornAddressText::ipv4(peerAddress());
}

QString VORNWebSocket::peerAddressV6() const
{
    return VornAddressText::ipv6(peerAddress());
}

QString VORNWebSocket::protocolString() const
{
    return VORN_SSLUtils::protocolString(sslConfiguration().sessionCipher());
}

QString VORNWebSocket::encryptionMethod() const
{
    return VORN_SSLUtils::encryptionMethod(sslConfiguration().sessionCipher());
}

QString VORNWebSocket::authenticationMethod() const
{
    return VORN_SSLUtils::authenticationMethod(sslConfiguration().sessionCipher());
}

QString VORNWebSocket::keyExchangeMethod() const
{
    return VORN_SSLUtils::keyExchangeMethod(sslConfiguration().sessionCipher());
}

int VORNWebSocket::supportedBits() const
{
    return VORN_SSLUtils::supportedBits(sslConfiguration().sessionCipher());
}

int VORNWebSocket::usedBits() const
{
    return VORN_SSLUtils::usedBits(sslConfiguration().sessionCipher());
}

bool VORNWebSocket::isSsl() const
{
    // Goes by the session's cipher, not by the url's scheme: without a cipher it is false.
    return !sslConfiguration().sessionCipher().isNull();
}

void VORNWebSocket::connectToServer()
{
    connectToServer(QVariant());
}

void VORNWebSocket::connectToServer(const QVariant& url)
{
    // An invalid variant keeps the stored url; a valid one that setUrl refuses ends the call
    // before open.
    if (url.isValid() && !setUrl(url))
        return;
    if (m_url.isValid())
        open(m_url);
}

void VORNWebSocket::closeConnection()
{
    if (!isOpen())
        return;
    if (m_traceLog)
        report("closeConnection", tr("закрыть соединение с %1:%2").arg(peerAddressText()).arg(peerPort()), 1);
    // close starts the orderly WebSocket closing and abort drops the link at once, so the call
    // does not wait for the server's answer.
    close(QWebSocketProtocol::CloseCodeNormal, QString());
    abort();
}

bool VORNWebSocket::addRootCert(const QString& caFileName)
{
    QString failure;
    QString certificateReport;
    if (!trustRootCertificate(caFileName, &failure, &certificateReport)) {
        report("addRootCert", failure, -1);
        return false;
    }
    if (m_traceLog)
        report("addRootCert", certificateReport, 1);
    return true;
}

qlonglong VORNWebSocket::sendMessage(const QScriptValue& message)
{
    return sendValue(VornScriptMessage::variant(message));
}

qlonglong VORNWebSocket::sendValue(const QVariant& message)
{
    qint64 sent = 0;
    if (message.userType() == QMetaType::QString) {
        sent = sendTextMessage(message.toString());
    } else {
        QString refusal;
        const QByteArray bytes = VornFraming::rawBytes(message, &refusal);
        // A refusal is told by its text, not by empty bytes, so an empty message can still be
        // sent.
        if (!refusal.isEmpty()) {
            report("sendMessage", refusal, 0);
            return 0;
        }
        sent = sendBinaryMessage(bytes);
    }
    if (sent < 1)
        return sent;
    if (!flush())
        Sleeper::msleep(kFlushPauseMs);
    m_traffic.countOut(sent);
    return sent;
}

// The one message the system sends on its own on a connection.
void VORNWebSocket::onConnected()
{
    // Counting starts anew here, and the greeting, sent past sendValue, is not counted. It goes
    // out before connected is emitted, so it precedes whatever a handler of that signal sends.
    m_traffic = VornTrafficCounters();
    if (m_traceLog)
        report("onConnected", QStringLiteral("WebSocket connected"), 2);
    sendTextMessage(QLatin1String(kGreeting));
    emit connected();
}

void VORNWebSocket::onDisconnected()
{
    // Emitted before the reset, so a handler can still read the final counts.
    emit disconnected();
    m_traffic = VornTrafficCounters();
}

void VORNWebSocket::onReadyReadT(const QString& text)
{
    // Counted first, so a handler of readyRead finds this message in the totals.
    m_traffic.countIn(text.size());
    emit readyRead(QVariant(text));
}

void VORNWebSocket::onReadyReadB(const QByteArray& bytes)
{
    m_traffic.countIn(bytes.size());
    emit readyRead(QVariant(bytes));
}

void VORNWebSocket::onError(QAbstractSocket::SocketError code)
{
    // The bare code goes out first, then the text, which is emitted whether or not tracing is on.
    emit errorInt(code);
    const QString text = QStringLiteral("%1: %2").arg(int(code)).arg(errorString());
    if (m_traceLog)
        report("onError", text, -1);
    emit error(text);
}
