/*
 * Answers HTTP requests and manages the listeners and connections behind them. A new connection is
 * registered in m_httpConnections, and its response signal leads to formResponse(). That method
 * checks the server state, the favicon and the password, then tries a post named in the path, a
 * static file, the configured post and the first post before it answers 404. Connections and posts
 * can vanish at any moment, so the lists hold guarded pointers that are tested before use. close()
 * ends the connections first and stops the listeners afterwards.
 */
#include "vornserver.h"

#include <algorithm>

#include <QSslSocket>
#include <QTimer>

#include "vornhttpconnection.h"
#include "vornhttpserver.h"
#include "vornlog.h"
#include "vornstatus.h"
#include "vornpost.h"

namespace {

// A wrong password is answered only after this pause, to slow guessing.
const int kAuthFailureDelayMs = 2000;
// Requests are logged from this threshold on. At exactly this value the arguments shrink to their
// count; above it their names are shown too.
const int kRequestLogThreshold = 3;

// The request line for the log: without its protocol word and with every
// query value blanked, so that no argument value reaches the log.
QString requestLogText(const VornHttpConnection* connection)
{
    // With two arguments, "GET /a?x=1&y=2 HTTP/1.1" becomes "GET /a?x=&y=", and at threshold 3
    // "GET /a?... (argCnt: 2)".
    QString text = connection->headerFirstStr();
    const int lastSpace = text.lastIndexOf(QLatin1Char(' '));
    if (lastSpace > 0)
        text.truncate(lastSpace);
    // A value is cut up to the next '&', or to the end for the last one, so an '=' inside a value
    // disappears with it.
    for (int eq = text.indexOf(QLatin1Char('=')); eq >= 0; eq = text.indexOf(QLatin1Char('='), eq + 1)) {
        int amp = text.indexOf(QLatin1Char('&'), eq + 1);
        if (amp < 0)
            amp = text.size();
        text.remove(eq + 1, amp - eq - 1);
    }
    if (logThreshold() == kRequestLogThreshold && connection->argCnt() > 0) {
        const int question = text.indexOf(QLatin1Char('?'));
        if (question >= 0)
            text = text.left(question + 1) + QStringLiteral("... (argCnt: %1)").arg(connection->argCnt());
    }
    return text;
}

}  // namespace

// The caller gets a copy of the present values; later changes in the server do not reach it.
VornHttpSettings VornServer::httpSettings() const
{
    VornHttpSettings settings;
    settings.language = m_language;
    settings.httpPort = m_httpPort;
    settings.https = m_https;
    settings.delayAnsMs = delayAnsMs();
    settings.maxSizeBodyPOST = maxSizeBodyPOST();
    settings.liveTimeNotUseCookieSec = m_liveTimeNotUseCookieSec;
    settings.defFiles = m_defFiles;
    return settings;
}

bool VornServer::httpSetSslPrivateKey(QAbstractSocket* socket)
{
    return setSslPrivateKey(socket);
}

// The cookie store is not part of this build: every id is unknown.
QVariant VornServer::httpGetCookie(const QString& id)
{
    Q_UNUSED(id)
    return QVariant();
}

// Goes through postByName(), so an unknown name can yield the first live post.
QObject* VornServer::httpPostByName(const QString& name)
{
    return postByName(name);
}

QString VornServer::httpParseSpecialFileName(const QString& name)
{
    return parseSpecialFileName(name);
}

QString VornServer::httpFindSpecialFileName(const QString& name, bool* found)
{
    return findSpecialFileName(name, found);
}

bool VornServer::httpSpecialFileNameExist(const QString& name)
{
    return specialFileNameExist(name);
}

bool VornServer::httpIsTcpPortUsed(quint16 port)
{
    return isTcpPortUsed(port);
}

void VornServer::httpAddConnection(QObject* socket)
{
    addHttpConnection(socket);
}

void VornServer::addHttpConnection(qintptr socketDescriptor)
{
    registerHttpConnection(new VornHttpConnection(this, socketDescriptor));
}

void VornServer::addHttpConnection(QObject* socket)
{
    registerHttpConnection(new VornHttpConnection(this, socket));
}

// Both ways of creating a connection end here. The destroyed signal takes the entry out of the
// list again.
void VornServer::registerHttpConnection(VornHttpConnection* connection)
{
    m_httpConnections.append(connection);
    connect(connection, &VornHttpConnection::response, this, &VornServer::formResponse);
    connect(connection, &QObject::destroyed, this, &VornServer::clearListHttpConnection);
}

// Null entries are dropped on the way. Qt clears a QPointer before it emits destroyed(), so the
// dying connection's own entry is normally null already.
void VornServer::clearListHttpConnection(QObject* object)
{
    for (int i = 0; i < m_httpConnections.size();) {
        const QPointer<VornHttpConnection>& entry = m_httpConnections.at(i);
        if (entry.isNull()) {
            // The index stays put, because the next entry has moved into this place.
            m_httpConnections.removeAt(i);
            continue;
        }
        if (entry.data() == object) {
            if (logThreshold() > 4) {
                const auto* socket = entry->findChild<QSslSocket*>();
                VLOG(tr("соединение %1 удалено, осталось %2")
                         .arg(socket ? socket->socketDescriptor() : 0)
                         .arg(m_httpConnections.size() - 1),
                     5);
            }
            m_httpConnections.removeAt(i);
            return;
        }
        ++i;
    }
}

// A listener registered for the socket's local port encrypts with its own settings; otherwise the
// server-wide key and certificate are used. False means that no encryption was started from here.
bool VornServer::setSslPrivateKey(QAbstractSocket* socket)
{
    auto* ssl = qobject_cast<QSslSocket*>(socket);
    if (!ssl)
        return false;
    const QPointer<VornHttpServer> listener = m_listeners.value(ssl->localPort());
    if (listener)
        return listener->startServerEncryption(ssl);
    if (m_sslKey.isNull() || m_sslCertificate.isNull())
        return false;
    ssl->setProtocol(QSsl::TlsV1_2OrLater);
    ssl->setPrivateKey(m_sslKey);
    // Reading the key back shows whether the socket took it; the certificate is checked in the
    // same way. Both must be in place before the handshake begins.
    if (ssl->privateKey().isNull()) {
        VLOG(tr("ошибка установки ключа"), -1);
        return false;
    }
    ssl->setLocalCertificate(m_sslCertificate);
    if (ssl->localCertificate().isNull()) {
        VLOG(tr("ошибка установки сертификата") + QLatin1Char(' ') + tr("ошибка запуска защищенного соединения"), -1);
        return false;
    }
    // This merely begins the handshake, so true does not mean that it has succeeded.
    ssl->startServerEncryption();
    return true;
}

bool VornServer::isListening() const
{
    for (const QPointer<VornHttpServer>& listener : m_listeners) {
        if (listener && listener->isListening())
            return true;
    }
    return false;
}

void VornServer::addUsedTcpPort(quint16 port)
{
    m_tcpPorts.append(port);
    std::sort(m_tcpPorts.begin(), m_tcpPorts.end());
}

// Can be called again, since listeners already open are skipped. A port that fails is logged and
// the others are still tried, so true means that at least one listener is open.
bool VornServer::listen()
{
    for (auto it = m_listeners.cbegin(); it != m_listeners.cend(); ++it) {
        VornHttpServer* listener = it.value();
        if (!listener || listener->isListening())
            continue;
        if (!listener->startListen(it.key())) {
            VLOG(tr("ошибка открытия tcp порта: %1 '%2'").arg(it.key()).arg(listener->errorString()), -1);
            continue;
        }
        addUsedTcpPort(it.key());
        listener->setForwarding(m_forwarding.value(it.key()));
        if (listener->isHttps())
            m_https = true;
    }
    return isListening();
}

void VornServer::close()
{
    if (!m_httpConnections.isEmpty()) {
        VLOG(tr("закрыть соединения. Количество %1").arg(m_httpConnections.size()), 1);
        // Works on a copy: deleting a connection triggers clearListHttpConnection(), which changes
        // the member list and would upset a loop over it.
        const QList<QPointer<VornHttpConnection>> connections = m_httpConnections;
        for (const QPointer<VornHttpConnection>& connection : connections) {
            if (connection)
                connection->disconnectFromHost();
        }
        VLOG(tr("удалить соединения. Количество %1").arg(connections.size()), 1);
        for (const QPointer<VornHttpConnection>& connection : connections)
            delete connection.data();
        m_httpConnections.clear();
    }
    for (const QPointer<VornHttpServer>& listener : qAsConst(m_listeners)) {
        if (listener && listener->isListening()) {
            // The port is read while the listener is still open, before stopListen().
            m_tcpPorts.removeOne(listener->serverPort());
            listener->stopListen();
        }
    }
    removePidFile();
}

bool VornServer::formResponse(VornHttpConnection* connection)
{
    // A paused server answers 503 before it looks at the path or the password.
    if (m_paused) {
        connection->respError(503, QString());
        VLOG(tr("сервер приостановлен"), 1);
        return false;
    }
    if (m_status != VornStatus::Initialized) {
        connection->respError(503, QString());
        VLOG(tr("сервер не инициализирован"), 1);
        return false;
    }
    if (logThreshold() >= kRequestLogThreshold)
        VLOG(tr("запрос от %1: %2").arg(connection->peerAddress(), requestLogText(connection)), 2);

    // The favicon comes ahead of the password check, so a browser gets it without logging in.
    if (answerFavicon(connection) || answerBasicAuth(connection))
        return true;
    if (connection->pathCnt() > 0) {
        // A post wins over a static file of the same name, and its result is final: no later step
        // is tried.
        if (VornPost* post = livePostNamed(connection->pathByNum(0)))
            return post->cmd(connection);
        const QString name = staticFileName(connection);
        if (specialFileNameExist(name))
            return connection->respFile(name, QVariant(), QVariant());
    }
    const QString serverPost = attribute(QStringLiteral("serverPost"));
    if (!serverPost.isEmpty()) {
        if (VornPost* post = livePostNamed(serverPost))
            return post->cmd(connection);
    }
    // Here a false result does not end the request, unlike with the posts above.
    if (livePostAt(0) && m_posts.first()->cmd(connection))
        return true;
    // A post may have finished the response and still returned false; a second answer must not
    // follow.
    if (!connection->isFinished()) {
        VLOG(tr("ресурс %1 не найден").arg(connection->path()), -1);
        connection->respError(404, QString());
    }
    return true;
}

// The part before the first dot decides, so "favicon.ico" and "favicon.png" are both caught.
bool VornServer::answerFavicon(VornHttpConnection* connection)
{
    if (connection->pathByNum(0).split(QLatin1Char('.')).value(0) != QLatin1String("favicon"))
        return false;
    const QString name = m_favicon.isEmpty() ? QStringLiteral("stat@favicon.png") : m_favicon;
    return connection->respFile(name, QVariant(), QVariant());
}

// True means that the request has been dealt with. False lets it go on, either because no token is
// configured or because the token matches.
bool VornServer::answerBasicAuth(VornHttpConnection* connection)
{
    if (m_authToken.isEmpty())
        return false;
    if (connection->auth().isEmpty()) {
        connection->respAuthenticate();
        VLOG(tr("запрос авторизации для %1").arg(connection->peerAddress()), 1);
        return true;
    }
    if (connection->auth() == m_authToken)
        return false;
    VLOG(tr("провал авторизации для %1").arg(connection->peerAddress()), -1);
    // The timer leaves the server free for other requests meanwhile, and as it is bound to the
    // connection, a client that leaves early cancels it.
    QTimer::singleShot(kAuthFailureDelayMs, connection, &VornHttpConnection::respAuthenticate);
    return true;
}

// Dead entries met before the match are removed during the search.
VornPost* VornServer::livePostNamed(const QString& name)
{
    for (int i = 0; i < m_posts.size();) {
        if (m_posts.at(i).isNull()) {
            m_posts.removeAt(i);
            continue;
        }
        if (m_posts.at(i)->objectName() == name)
            return m_posts.at(i);
        ++i;
    }
    return nullptr;
}

// "/stat/css/a.css" and "/css/a.css" both name "stat@css/a.css".
QString VornServer::staticFileName(const VornHttpConnection* connection) const
{
    const QString path = connection->pathByNum(0) == QLatin1String("stat") ? connection->pathFromNum(1)
                                                                            : connection->path();
    return QStringLiteral("stat@") + path.mid(1);
}
