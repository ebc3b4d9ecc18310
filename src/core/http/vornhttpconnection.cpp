#include "vornhttpconnection.h"

#include <QNetworkProxy>
#include <QSslSocket>
#include <QTimer>

#include "vornhttpconnection_p.h"
#include "vornhttphandler.h"

namespace {
int s_connectionCounter = 0;
int s_idleTimeoutMs = 120000;
// Bytes behind a request whose answer is pending stay in the socket; the
// bound holds a whole head and makes a streaming client wait instead of
// filling memory.
const qint64 s_socketReadBuffer = 2 * VornHttpRequestParser::s_maxHead;
// A closed connection is deleted after this pause; while a post still holds
// it, deletion is tried again at the longer interval.
const int s_deleteDelayMs = 50;
const int s_heldDeleteRetryMs = 1000;
}

int VornHttpConnection::idleTimeoutMs()
{
    return s_idleTimeoutMs;
}

void VornHttpConnection::setIdleTimeoutMs(int ms)
{
    s_idleTimeoutMs = ms;
}

VornHttpConnection::VornHttpConnection(QObject* parent, QObject* socket)
    : QObject(parent), m_host(dynamic_cast<VornHttpHost*>(parent)), m_serverObject(parent)
{
    setupSocket(qobject_cast<QAbstractSocket*>(socket));
}

VornHttpConnection::VornHttpConnection(QObject* parent, qintptr socketDescriptor)
    : QObject(parent), m_host(dynamic_cast<VornHttpHost*>(parent)), m_serverObject(parent)
{
    auto* socket = new QSslSocket(this);
    socket->setSocketDescriptor(socketDescriptor, QAbstractSocket::ConnectedState, QIODevice::ReadWrite);
    setupSocket(socket);
}

void VornHttpConnection::setupSocket(QAbstractSocket* socket)
{
    setObjectName(QStringLiteral("http"));
    m_language = settings().language;
    m_cookieObj = QVariant(false);
    m_tag = QVariant(0);
    m_uniqId = ++s_connectionCounter;
    m_socket = socket;
    resetRequest();

    bool tls = false;
    if (socketAlive()) {
        m_socket->setProxy(QNetworkProxy::NoProxy);
        m_socket->setReadBufferSize(s_socketReadBuffer);
        // An answer that leaves in more than one write must not wait for
        // the client's delayed acknowledgement.
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        tls = m_host && m_host->httpSetSslPrivateKey(m_socket);
        m_socket->setParent(this);
        m_socket->setObjectName(QStringLiteral("http%1_socket_%2")
                                    .arg(tls ? QStringLiteral("s") : QString())
                                    .arg(m_socket->socketDescriptor()));
        // Read where the socket reports its bytes: a queued call would cost
        // every request one more pass of the event loop.
        connect(m_socket, &QIODevice::readyRead, this, &VornHttpConnection::slotReadyRead);
        // Only a file on its way and a closing connection act on written
        // bytes; other answers post no event for them.
        connect(m_socket, &QIODevice::bytesWritten, this, &VornHttpConnection::queueBytesWritten);
        connect(m_socket, &QAbstractSocket::disconnected, this, &VornHttpConnection::slotDisconnected,
                Qt::QueuedConnection);
        if (QSslSocket* ssl = tlsSocket())
            connect(ssl, &QSslSocket::encrypted, this, &VornHttpConnection::slotHttp_encrypted, Qt::QueuedConnection);
        connect(m_socket, &QAbstractSocket::errorOccurred, this, &VornHttpConnection::errorConnection);
    }

    // Counted from the accept too: a client that never sends would otherwise
    // hold its connection for ever.
    if (socketAlive())
        m_idleTimer.start(s_idleTimeoutMs);

    // The short form leaves the TLS mark out.
    const QString ssl = tls && logThreshold() >= 5 ? QStringLiteral(" SSL") : QString();
    VORN_HTTP_LOG("VornHttpConnect", lifeLine(QStringLiteral("новое соединение")) + ssl, lifeLevel(4, 1));
}

// Lines on the life of the connection name more of it the higher the threshold.
QString VornHttpConnection::lifeLine(const QString& event) const
{
    const QString descriptor = QString::number(socketAlive() ? m_socket->socketDescriptor() : -1);
    if (logThreshold() > 5)
        return QStringLiteral("%1 %2 для %3:%4 %5").arg(event, descriptor, peerAddress()).arg(peerPort()).arg(m_uniqId);
    if (logThreshold() == 5)
        return QStringLiteral("%1 %2 для %3").arg(event, descriptor, peerAddress());
    return QStringLiteral("%1 %2").arg(event, peerAddress());
}

// The level of a life line follows the threshold too: 5 above threshold 5,
// `levelAtFive` at 5, and 1 below. Below `shownFrom` the line is not written,
// so its level is kept above the threshold.
int VornHttpConnection::lifeLevel(int levelAtFive, int shownFrom)
{
    const int threshold = logThreshold();
    if (threshold < shownFrom)
        return shownFrom;
    if (threshold > 5)
        return 5;
    return threshold == 5 ? levelAtFive : 1;
}

void VornHttpConnection::queueBytesWritten(qint64 len)
{
    if (m_closing || m_fileAnswer.isTransferring())
        QMetaObject::invokeMethod(this, [this, len] { slotBytesWritten(len); }, Qt::QueuedConnection);
}

qint64 VornHttpConnection::inputHeld() const
{
    const qint64 inSocket = socketAlive() && !VornHttpInput::isUnbuffered(m_socket) ? m_socket->bytesAvailable() : 0;
    return m_input.size() + inSocket;
}

void VornHttpConnection::noteWrittenAtOnce()
{
    if (VornHttpInput::isUnbuffered(m_socket) && m_socket->bytesToWrite() == 0)
        queueBytesWritten(0);
}

VornHttpConnection::~VornHttpConnection()
{
    // The post is gone or lets go of us: an answer written now must not
    // re-parent an object under destruction.
    m_post = nullptr;
    if (socketConnected())
        answerUnavailable(true);
    resetRequest();
    if (!socketAlive())
        return;
    emit closed();
    if (socketConnected())
        dropAlive();
    VORN_HTTP_LOG("~VornHttpConnection", lifeLine(QStringLiteral("удалено соединение")), lifeLevel(3, 4));
    m_socket->deleteLater();
    m_socket = nullptr;
}

VornHttpSettings VornHttpConnection::settings() const
{
    return m_host ? m_host->httpSettings() : VornHttpSettings();
}

VornHttpHandler* VornHttpConnection::handler() const
{
    return m_post.isNull() ? nullptr : m_handler;
}

QSslSocket* VornHttpConnection::tlsSocket() const
{
    return qobject_cast<QSslSocket*>(m_socket.data());
}

bool VornHttpConnection::socketConnected() const
{
    return socketAlive() && m_socket->state() == QAbstractSocket::ConnectedState;
}

void VornHttpConnection::resetRequest()
{
    m_parser.reset();
    resetAnswer();
}

// What an answer leaves behind, forgotten when the next request begins too:
// a script may still have touched a parked connection after its answer.
void VornHttpConnection::resetAnswer()
{
    m_isFinished = true;
    // A fresh QMimeType allocates, and asking the old one reads its private
    // part, far from the connection: a JSON answer never looked one up.
    if (m_mimeTypeFound) {
        m_mimeType = QMimeType();
        m_mimeTypeFound = false;
    }
    m_bodyReader.clear();
    m_response.clear();
    m_basicCredentials.clear();
    m_basicUser.clear();
    m_basicPassword.clear();
    m_requestTimer.restart();
    m_cgi = false;
    m_fileAnswer.freeBuffer();
}

void VornHttpConnection::setPost(QObject* post)
{
    m_post = post;
    // Cast once per post: a connection mostly answers for the same one.
    if (post && post != m_handlerOf.data()) {
        m_handlerOf = post;
        m_handler = dynamic_cast<VornHttpHandler*>(post);
    }
    if (m_post.isNull()) {
        setParent(m_serverObject);
        return;
    }
    VornHttpRequest& r = request();
    if (r.pathElements.isEmpty() || r.pathElements.first() != post->objectName()) {
        setParent(post);
        return;
    }
    r.pathElements.removeFirst();
    r.path = QStringLiteral("/") + r.pathElements.join(QLatin1Char('/'));
    if (r.urlPath().endsWith(QLatin1Char('/')) && r.path.size() > 1)
        r.path += QLatin1Char('/');
}

void VornHttpConnection::emitResponse()
{
    emit response(this);
}

void VornHttpConnection::disconnectHost()
{
    if (socketAlive())
        m_socket->disconnectFromHost();
}

void VornHttpConnection::slotDisconnected()
{
    if (!socketAlive())
        return;
    if (objectName().size() <= 4) {
        const QString descriptor = QString::number(m_socket->socketDescriptor());
        if (logThreshold() > 5)
            VORN_HTTP_LOG("slotDisconnected", QStringLiteral("разрыв соединения %1 %2:%3 %4")
                                                  .arg(descriptor, peerAddress()).arg(peerPort()).arg(m_uniqId), 5);
        else if (logThreshold() >= 4)
            VORN_HTTP_LOG("slotDisconnected", QStringLiteral("разрыв соединения %1 %2").arg(descriptor, peerAddress()), 3);
        else
            VORN_HTTP_LOG("slotDisconnected", QStringLiteral("разрыв соединения %1").arg(peerAddress()), 1);
    }
    QTimer::singleShot(s_deleteDelayMs, this, &VornHttpConnection::slotDeleting);
}

void VornHttpConnection::slotDeleting()
{
    if (!m_post.isNull()) {
        QTimer::singleShot(s_heldDeleteRetryMs, this, &VornHttpConnection::slotDeleting);
        return;
    }
    m_socket = nullptr;
    deleteLater();
}

void VornHttpConnection::slotHttp_encrypted()
{
    if (!socketAlive())
        return;
    VORN_HTTP_LOG("slotHttp_encrypted", lifeLine(QStringLiteral("новое соединение")) + QLatin1Char(' ') + sslProto(),
                  lifeLevel(4, 4));
}

void VornHttpConnection::errorConnection(QAbstractSocket::SocketError error)
{
    if (!socketAlive())
        return;
    switch (error) {
    case QAbstractSocket::RemoteHostClosedError:
        emit closed();
        return;
    case QAbstractSocket::SocketTimeoutError:
        return;
    case QAbstractSocket::SslHandshakeFailedError:
        VORN_HTTP_LOG("errorConnection", QStringLiteral("попытка обмена по %1, попробуйте перейти на %2")
                                             .arg(QStringLiteral("http://"), QStringLiteral("https://")), -1);
        m_socket->abort();
        return;
    default:
        break;
    }

    QString message;
    int level = -1;
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        message = QStringLiteral("соединение было разорвано клиентом");
        level = 1;
        break;
    case QAbstractSocket::SocketAccessError:
        message = QStringLiteral("операция с сокетом не удалось, потому что приложение не получило необходимых прав");
        break;
    case QAbstractSocket::SocketResourceError:
        message = QStringLiteral("не смог выделить сокет для соединения");
        break;
    case QAbstractSocket::NetworkError:
        message = QStringLiteral("ошибка сети (проверьте сетевой кабель)");
        break;
    default:
        message = QStringLiteral("ошибка соединения '%1'").arg(m_socket->errorString());
        break;
    }
    const QString descriptor = QString::number(m_socket->socketDescriptor());
    if (logThreshold() > 5)
        VORN_HTTP_LOG("errorConnection", QStringLiteral("%1: %2 %3:%4").arg(descriptor, message, peerAddress()).arg(peerPort()), level);
    else if (logThreshold() >= 4)
        VORN_HTTP_LOG("errorConnection", QStringLiteral("%1: %2 %3").arg(descriptor, message, peerAddress()), level);
    else
        VORN_HTTP_LOG("errorConnection", QStringLiteral("%1 %2").arg(message, peerAddress()), level);
}
