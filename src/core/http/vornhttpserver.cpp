#include "vornhttpserver.h"

#include <QNetworkProxy>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslSocket>

#include "vornforwardedpair.h"
#include "vornhttpaddress.h"
#include "vornhttphost.h"
#include "vornlog.h"
#include "vornsocketpeer.h"

#include <sys/socket.h>

#define VORN_LISTENER_LOG(function, text, level) \
    VLOG_FROM(const_cast<VornHttpServer*>(this), "src/core/vornserver_http", (function), text, level)

namespace {
const int s_defaultBacklog = 20;
const int s_systemChosenAttempts = 3;
// Qt asks the system for a queue of 50 connections not yet accepted: a
// thousand clients that connect at once overflow it, and each one dropped
// waits a second or more before its system tries again. The system bounds
// it by its own limit.
const int s_acceptBacklog = 1024;
}

VornHttpServer::VornHttpServer(QObject* parent) : QTcpServer(parent), m_host(dynamic_cast<VornHttpHost*>(parent))
{
    setObjectName(QStringLiteral("server_http"));
    setMaxPendingConnections(s_defaultBacklog);
    setProxy(QNetworkProxy::NoProxy);
}

bool VornHttpServer::isUsed(quint16 port) const
{
    return m_host && m_host->httpIsTcpPortUsed(port);
}

void VornHttpServer::nameAfterPort(bool automatic)
{
    setObjectName(QStringLiteral("server_http%1_%2%3")
                      .arg(isHttps() ? QStringLiteral("s") : QString())
                      .arg(isListening() ? serverPort() : 0)
                      .arg(automatic ? QStringLiteral("_auto") : QString()));
}

bool VornHttpServer::startListen(quint16 port)
{
    if (isListening())
        return true;
    if (port == 0)
        return listenAuto();
    if (!bindTo(m_address, port)) {
        VORN_LISTENER_LOG("startListen", QStringLiteral("ошибка открытия tcp порта: %1 '%2'").arg(port).arg(errorString()), LogFailure);
        return false;
    }
    nameAfterPort(false);
    return true;
}

bool VornHttpServer::listenAuto()
{
    if (isListening())
        return true;
    for (int candidate = isHttps() ? s_autoHttpsStart : s_autoHttpStart; candidate >= s_autoLowest;
         candidate -= s_autoStep) {
        if (!isUsed(quint16(candidate)) && bindTo(m_address, quint16(candidate)))
            break;
    }
    if (!isListening())
        listenSystemChosen();
    nameAfterPort(true);
    return isListening();
}

// The system picks a free port; one that a script object has registered
// is given back and another one taken.
bool VornHttpServer::listenSystemChosen()
{
    for (int attempt = 0; attempt < s_systemChosenAttempts; ++attempt) {
        if (!bindTo(m_address, 0))
            return false;
        if (!isUsed(serverPort()))
            return true;
        close();
    }
    return false;
}

bool VornHttpServer::bindTo(const QHostAddress& address, quint16 port)
{
    if (!listen(address, port))
        return false;
    ::listen(int(socketDescriptor()), s_acceptBacklog);
    return true;
}

void VornHttpServer::stopListen()
{
    if (isListening())
        close();
}

// QTcpServer accepts in a loop until the kernel has nothing more or its
// queue of pending sockets is full; a full queue (no room at all) ends the
// loop at once, where pausing alone would not.
void VornHttpServer::setAccepting(bool on)
{
    if (!on && m_pausedBacklog < 0) {
        m_pausedBacklog = maxPendingConnections();
        setMaxPendingConnections(0);
        pauseAccepting();
    } else if (on) {
        if (m_pausedBacklog >= 0)
            setMaxPendingConnections(m_pausedBacklog);
        m_pausedBacklog = -1;
        resumeAccepting();
    }
}

void VornHttpServer::setPrivateKey(const QSslKey& key)
{
    m_key = key;
}

void VornHttpServer::setCertificate(const QSslCertificate& certificate)
{
    m_certificate = certificate;
    if (!isHttps())
        return;
    const QString name = m_certificate->subjectInfo(QSslCertificate::CommonName).value(0);
    QHostAddress address;
    if (address.setAddress(name))
        m_address = address;
    else if (name.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        m_address = QHostAddress::LocalHost;
    else
        m_address = QHostAddress::Any;
}

QString VornHttpServer::certIssuerInfo(QSslCertificate::SubjectInfo info) const
{
    return !m_certificate || m_certificate->isNull() ? QString() : m_certificate->issuerInfo(info).value(0);
}

QString VornHttpServer::certSubjectInfo(QSslCertificate::SubjectInfo info) const
{
    return !m_certificate || m_certificate->isNull() ? QString() : m_certificate->subjectInfo(info).value(0);
}

bool VornHttpServer::startServerEncryption(QSslSocket* socket)
{
    if (!socket || !isHttps())
        return false;
    prepareServerSide(socket);
    socket->setPrivateKey(*m_key);
    socket->setLocalCertificate(*m_certificate);
    socket->startServerEncryption();
    return true;
}

// A plain connection never touches the TLS configuration.
void VornHttpServer::prepareServerSide(QSslSocket* socket)
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    socket->setSslConfiguration(config);
    socket->setProtocol(QSsl::TlsV1_2OrLater);
}

void VornHttpServer::setForwarding(const QString& rule)
{
    m_forwardPort = 0;
    m_forwardPeer.clear();
    m_forwardHost.clear();
    if (rule.isEmpty())
        return;
    const QStringList parts = rule.split(QLatin1Char(':'));
    if (parts.size() != 3)
        return;
    QHostAddress check;
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    if (!check.setAddress(parts.at(0)) || !check.setAddress(parts.at(1)) || !digits.match(parts.at(2)).hasMatch())
        return;
    const int port = parts.at(2).toInt();
    if (port < 1 || port > 65534)
        return;
    m_forwardPeer = parts.at(0);
    m_forwardHost = parts.at(1);
    m_forwardPort = quint16(port);
}

// A connection reads a plain socket straight into a buffer of its own: a
// QTcpSocket buffers every socket it is handed, and asks the system how
// much is waiting before each read. TLS needs the buffered QSslSocket.
QAbstractSocket* VornHttpServer::clientSocket(qintptr socketDescriptor)
{
    if (isHttps()) {
        QTcpSocket* socket = newSocket(true);
        socket->setSocketDescriptor(socketDescriptor, QAbstractSocket::ConnectedState, QIODevice::ReadWrite);
        return socket;
    }
    auto* socket = new QAbstractSocket(QAbstractSocket::TcpSocket, this);
    socket->setProxy(QNetworkProxy::NoProxy);
    socket->setSocketDescriptor(socketDescriptor, QAbstractSocket::ConnectedState,
                                QIODevice::ReadWrite | QIODevice::Unbuffered);
    return socket;
}

QTcpSocket* VornHttpServer::newSocket(bool tls)
{
    QTcpSocket* socket = tls ? new QSslSocket(this) : new QTcpSocket(this);
    socket->setProxy(QNetworkProxy::NoProxy);
    return socket;
}

void VornHttpServer::incomingConnection(qintptr socketDescriptor)
{
    if (m_forwardPort != 0 && VornHttp::ipv4Text(VornSocketPeer::addressOf(socketDescriptor)) == m_forwardPeer) {
        QTcpSocket* client = newSocket(false);
        client->setSocketDescriptor(socketDescriptor, QAbstractSocket::ConnectedState, QIODevice::ReadWrite);
        if (!m_host || m_host->httpAdmitForwarded(client))
            forward(client);
        return;
    }
    QAbstractSocket* client = clientSocket(socketDescriptor);
    if (m_host)
        m_host->httpAddConnection(client);
    else
        client->deleteLater();
}

void VornHttpServer::forward(QTcpSocket* client)
{
    VORN_LISTENER_LOG("incomingConnection",
                      QStringLiteral("Переадресация: %1 > %2:%3").arg(m_forwardPeer, m_forwardHost).arg(m_forwardPort), LogDump);
    auto* pair = new VornForwardedPair(client, m_forwardPeer, m_forwardHost, m_forwardPort, this);
    // A destination refused at once ends the pair before it is counted.
    if (pair->state() == VornForwardedPair::State::Ended)
        return;
    connect(pair, &VornForwardedPair::ended, this, [this] {
        --m_livePairs;
        emit forwardingChanged();
    });
    ++m_livePairs;
    emit forwardingChanged();
}
