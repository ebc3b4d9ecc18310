#include "vorntcpsocketobject.h"

#include <QEventLoop>
#include <QTimer>
#include <QtNetwork/QNetworkProxy>
#include <QtNetwork/QSslConfiguration>

#include "vorn_sslutils.h"
#include "vornaddresstext.h"
#include "vorndirectwriter.h"
#include "vornscriptmessage.h"
#include "vorntrace.h"

namespace {

constexpr int kDefaultConnectMs = 2000;
constexpr int kTextConnectMs = 3000;
constexpr int kDefaultWaitMs = 5000;
constexpr int kSliceMs = 30;
constexpr int kLongWaitMs = 3000;
constexpr int kLongestSliceMs = 60;
constexpr int kSlicesPerWait = 100;
constexpr int kWrittenWaitMs = 10;

const char* const kStateNames[] = {"UnconnectedState", "HostLookupState", "ConnectingState", "ConnectedState",
                                   "BoundState", "ListeningState", "ClosingState"};

} // namespace

VORNTcpSocketObject::VORNTcpSocketObject(QObject* parent, QScriptEngine* engine)
    : Plugin_base(parent, engine)
    , VORNFramedSettings(2000, 5)
    , m_endpoint(m_framing, *this,
                 [this](const char* function, const QString& text, int level) { report(function, text, level); },
                 [this] { return trace(); })
    , m_reader(m_link, *this, m_endpoint.counters, *this)
{
    m_framing.setProtoSelf(1);
    if (parent)
        Plugin_base::connect_msg(this);
}

VORNTcpSocketObject::~VORNTcpSocketObject()
{
    if (!m_link.socket)
        return;
    if (isOpen())
        closeConnection();
    m_link.closing.storeRelease(1);
    m_link.socket->disconnect(this);
}

bool VORNTcpSocketObject::trace() const
{
    return m_ownTrace || traceLog();
}

void VORNTcpSocketObject::report(const char* function, const QString& text, int level)
{
    emit s_msg(__FILE__, __LINE__, function, text, level);
}

void VORNTcpSocketObject::createSocket()
{
    if (m_link.socket)
        return;
    m_link.socket = new QSslSocket(this);
    m_link.socket->setProxy(QNetworkProxy::NoProxy);
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setPeerVerifyMode(QSslSocket::PeerVerifyMode(m_verifyMode));
    m_link.socket->setSslConfiguration(config);
    wireSocket();
}

void VORNTcpSocketObject::wireSocket()
{
    QSslSocket* socket = m_link.socket;
    connect(socket, &QSslSocket::connected, this, [this] { socketConnected(); });
    connect(socket, &QSslSocket::encrypted, this, &VORNTcpSocketObject::s_encrypted);
    connect(socket, &QSslSocket::disconnected, this, &VORNTcpSocketObject::disconnected);
    connect(socket, &QSslSocket::readyRead, this, &VORNTcpSocketObject::ReadyRead);
    connect(socket, &QSslSocket::stateChanged, this, &VORNTcpSocketObject::slStateChanged);
    connect(socket, &QSslSocket::errorOccurred, this, &VORNTcpSocketObject::slError);
    if (m_ignoreSelfSign)
        connect(socket, QOverload<const QList<QSslError>&>::of(&QSslSocket::sslErrors), this,
                &VORNTcpSocketObject::sslErrors);
}

bool VORNTcpSocketObject::isOpen() const
{
    return m_link.socket
        && (m_link.socket->state() == QAbstractSocket::ConnectedState
            || m_link.socket->state() == QAbstractSocket::ConnectingState);
}

bool VORNTcpSocketObject::isConnected() const
{
    return m_link.connected();
}

bool VORNTcpSocketObject::linkUp() const
{
    if (!m_link.socket)
        return false;
    return m_ssl ? m_link.socket->isEncrypted() : m_link.socket->state() == QAbstractSocket::ConnectedState;
}

bool VORNTcpSocketObject::isConnectionPending() const
{
    if (!m_link.socket)
        return false;
    const QAbstractSocket::SocketState state = m_link.socket->state();
    if (state == QAbstractSocket::HostLookupState || state == QAbstractSocket::ConnectingState)
        return true;
    return m_ssl && state == QAbstractSocket::ConnectedState && !m_link.socket->isEncrypted();
}

QString VORNTcpSocketObject::errorString() const
{
    if (m_lastErr == QAbstractSocket::SocketTimeoutError)
        return tr("таймаут соединения");
    return m_link.socket ? m_link.socket->errorString() : QString();
}

void VORNTcpSocketObject::setConnectionTimeoutError()
{
    if (!m_link.socket)
        return;
    m_link.socket->abort();
    m_lastErr = QAbstractSocket::SocketTimeoutError;
    emit error2(QAbstractSocket::SocketTimeoutError);
    emit error(QStringLiteral("%1: %2").arg(int(QAbstractSocket::SocketTimeoutError)).arg(tr("таймаут соединения")));
}

bool VORNTcpSocketObject::connectToServer(const QString& serverName, int port, int timeOut)
{
    return connectHost(serverName, quint16(port), timeOut);
}

bool VORNTcpSocketObject::connectToServer(const QString& serverName, int port)
{
    return connectToServer(serverName, port, kDefaultConnectMs);
}

bool VORNTcpSocketObject::connectToServer(const QString& serverNamePort)
{
    QString host;
    int port = 0;
    if (!splitHostPort(serverNamePort, "connectToServer", &host, &port))
        return false;
    return connectToServer(host, port, kTextConnectMs);
}

bool VORNTcpSocketObject::splitHostPort(const QString& serverNamePort, const char* function, QString* host, int* port)
{
    QString failure;
    const bool ok = VornAddressText::splitHostPort(serverNamePort, host, port, &failure);
    if (!ok)
        report(function, failure, -1);
    return ok;
}

bool VORNTcpSocketObject::beginConnect(const QString& serverName, quint16 port)
{
    createSocket();
    if (isOpen()) {
        m_link.closing.testAndSetOrdered(0, 1);
        if (m_link.socket->state() == QAbstractSocket::ConnectingState)
            m_link.socket->abort();
        else
            m_link.socket->disconnectFromHost();
        if (m_link.socket)
            m_link.socket->close();
    }
    m_link.closing.storeRelease(0);
    m_reader.clear();
    m_host = serverName;
    m_port = port;
    m_lastErr = -1;
    if (!m_link.socket)
        createSocket();
    if (!m_ssl) {
        m_sslProto = QSsl::AnyProtocol;
        m_link.socket->setProtocol(QSsl::AnyProtocol);
        m_link.socket->connectToHost(serverName, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
        return true;
    }
    if (!QSslSocket::supportsSsl()) {
        report("connectToServer", tr("нет поддержки SSL, установите OpenSSL"), -1);
        m_link.socket->deleteLater();
        m_link.socket = nullptr;
        return false;
    }
    if (m_sslProto == QSsl::UnknownProtocol)
        m_sslProto = QSsl::TlsV1_2OrLater;
    m_link.socket->setProtocol(QSsl::SslProtocol(m_sslProto));
    m_link.socket->connectToHostEncrypted(serverName, port, serverName, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    return true;
}

void VORNTcpSocketObject::reportAttempt(bool ok, const QString& serverName, quint16 port)
{
    if (!trace())
        return;
    const QString text = QStringLiteral("TcpIpV%1: ").arg(m_link.socket ? tcpVer() : 0)
        + tr("%1 к %2://%3:%4")
              .arg(ok ? tr("подсоединился") : tr("не подсоединился"), m_ssl ? QStringLiteral("ssl") : QStringLiteral("tcp"),
                   serverName)
              .arg(port);
    report("connectToServer", text, ok ? 1 : -1);
}

bool VORNTcpSocketObject::waitOnce(int ms)
{
    QEventLoop loop;
    QSslSocket* socket = m_link.socket;
    if (m_ssl)
        connect(socket, &QSslSocket::encrypted, &loop, &QEventLoop::quit);
    else
        connect(socket, &QSslSocket::connected, &loop, &QEventLoop::quit);
    connect(socket, &QSslSocket::errorOccurred, &loop, &QEventLoop::quit);
    connect(socket, &QObject::destroyed, &loop, &QEventLoop::quit);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return linkUp();
}

bool VORNTcpSocketObject::waitForConnection()
{
    return waitForConnection(kDefaultWaitMs);
}

bool VORNTcpSocketObject::waitForConnection(int ms)
{
    if (!m_link.socket)
        return false;
    if (ms < 2) {
        if (m_ssl ? m_link.socket->waitForEncrypted(1) : m_link.socket->waitForConnected(1))
            return true;
        if (isConnectionPending())
            setConnectionTimeoutError();
        return false;
    }
    const int slice = ms >= kLongWaitMs ? qMin(ms / kSlicesPerWait, kLongestSliceMs) : kSliceMs;
    QElapsedTimer clock;
    clock.start();
    while (true) {
        if (closing() || !m_link.socket)
            return false;
        if (linkUp())
            return true;
        const qint64 remaining = ms - clock.elapsed();
        if (remaining < 1)
            break;
        if (waitOnce(int(qMin<qint64>(slice, remaining))))
            return true;
        if (!m_link.socket)
            return false;
        if (!isConnectionPending()) {
            if (m_lastErr == -1)
                m_lastErr = m_link.socket->error();
            return false;
        }
    }
    if (isConnectionPending())
        setConnectionTimeoutError();
    if (m_waitDiagnostics)
        VORN_TRACE << QStringLiteral("%1:%3 %2").arg(m_host, errorString()).arg(m_port)
                   << "(" << (m_link.socket ? int(m_link.socket->state()) : 0) << ")" << clock.elapsed() << " ms";
    return false;
}

bool VORNTcpSocketObject::testRemotePort(const QString& serverName, int port, int timeOut)
{
    const bool ok = connectToServer(serverName, port, timeOut);
    if (trace())
        report("testRemotePort", tr("проверка удаленного порта %1:%2 закончилась %3")
                                     .arg(serverName)
                                     .arg(port)
                                     .arg(ok ? tr("успешно") : tr("ошибкой")),
               ok ? 1 : -1);
    if (m_link.socket) {
        m_link.socket->disconnectFromHost();
        if (m_link.socket)
            m_link.socket->abort();
    }
    return ok;
}

bool VORNTcpSocketObject::testRemotePort(const QString& serverNamePort, int timeOut)
{
    QString host;
    int port = 0;
    if (!splitHostPort(serverNamePort, "testRemotePort", &host, &port))
        return false;
    return testRemotePort(host, port, timeOut);
}

bool VORNTcpSocketObject::addRootCert(const QString& caFileName)
{
    QString failure;
    const QSslCertificate certificate = VORN_SSLUtils::addRootCertificate(caFileName, &failure);
    if (certificate.isNull()) {
        report("addRootCert", failure, -1);
        return false;
    }
    if (trace())
        report("addRootCert", QStringLiteral("certInfo:\n") + VORN_SSLUtils::certInfo(certificate, QString(), caFileName), 1);
    return true;
}

void VORNTcpSocketObject::markCloseConnection()
{
    m_link.closing.testAndSetOrdered(0, 1);
}

void VORNTcpSocketObject::closeConnection()
{
    m_link.closing.testAndSetOrdered(0, 1);
    if (!isOpen())
        return;
    if (trace())
        report("closeConnection", tr("закрыть соединение с %1:%2").arg(peerAddress()).arg(peerPort()), 1);
    m_link.socket->disconnectFromHost();
    if (m_link.socket)
        m_link.socket->abort();
    resetLink();
}

void VORNTcpSocketObject::disconnectGracefully(int ms)
{
    if (!m_link.socket)
        return;
    m_link.socket->disconnectFromHost();
    if (m_link.socket && m_link.socket->state() != QAbstractSocket::UnconnectedState)
        m_link.socket->waitForDisconnected(ms);
}

void VORNTcpSocketObject::resetLink()
{
    m_framing.setCrypt(false);
    m_framing.resetPeer();
    m_framing.setProtoSelf(m_framing.protoSelf());
    m_endpoint.counters = VornTrafficCounters();
    m_reader.clear();
}

void VORNTcpSocketObject::ReadyRead()
{
    m_reader.read();
}

void VORNTcpSocketObject::s_encrypted()
{
    if (!trace())
        return;
    report("encrypted", QStringLiteral("TcpIpV%1: ").arg(tcpVer())
                            + tr("%1:%2 <-> %3:%4 используют защищенное соединение")
                                  .arg(localAddress())
                                  .arg(localPort())
                                  .arg(peerAddress())
                                  .arg(peerPort()),
           0);
}

void VORNTcpSocketObject::slDisconnected()
{
    if (m_link.socket)
        m_link.socket->deleteLater();
    m_link.socket = nullptr;
    emit disconnected();
}

void VORNTcpSocketObject::sslErrors(const QList<QSslError>& errors)
{
    const QList<QSslError> ignored = VORN_SSLUtils::ignorableErrors(errors, trace());
    if (auto* socket = qobject_cast<QSslSocket*>(sender()); socket && !ignored.isEmpty())
        socket->ignoreSslErrors(ignored);
}

void VORNTcpSocketObject::slError(QAbstractSocket::SocketError code)
{
    if (code == QAbstractSocket::SocketTimeoutError && m_reader.inWaitStep())
        return;
    m_lastErr = int(code);
    emit error2(code);
    auto* socket = qobject_cast<QAbstractSocket*>(sender());
    const QString text = QStringLiteral("%1: %2").arg(int(code)).arg(socket ? socket->errorString()
                                                                            : enumSocketError(int(code)));
    if (trace())
        report("slError", text, -1);
    emit error(text);
}

void VORNTcpSocketObject::slStateChanged(QAbstractSocket::SocketState state)
{
    const int index = int(state);
    emit stateChanged(index >= 0 && index < 7 ? QLatin1String(kStateNames[index]) : QStringLiteral("unknown"));
}


QVariant VORNTcpSocketObject::socketDescriptor() const
{
    return QVariant(qint64(m_link.socket ? m_link.socket->socketDescriptor() : 0));
}

void VORNTcpSocketObject::setSslProto(const QString& name)
{
    QString failure;
    if (!VORN_SSLUtils::protocolSetting(name, m_ssl, &m_sslProto, &failure))
        report("setSslProto", failure, -1);
}

bool VORNTcpSocketObject::verifyMode(const QString& name)
{
    if (m_link.socket) {
        throwScript(tr("%1 нельзя изменить при открытом соединении").arg(QStringLiteral("verifyMode")),
                    QScriptContext::SyntaxError);
        return false;
    }
    if (VORN_SSLUtils::verifyModeFromName(name, &m_verifyMode))
        return true;
    throwScript(VORN_SSLUtils::verifyModeChoices(), QScriptContext::SyntaxError);
    return false;
}

void VORNTcpSocketObject::setRawLength(int bytes)
{
    const int low = bytes & 0xF;
    m_reader.rawLength = low > 8 ? 0 : low;
}

QVariant VORNTcpSocketObject::clientInfo()
{
    if (!m_link.socket)
        return QVariant(false);
    return VornTcpLinkReport::clientInfo(m_link.socket, m_framing, m_endpoint.counters, verifyMode());
}

qlonglong VORNTcpSocketObject::sendMessage(const QScriptValue& message)
{
    return sendValue(VornScriptMessage::variant(message));
}

qlonglong VORNTcpSocketObject::sendValue(const QVariant& message)
{
    return isConnected() ? m_endpoint.send(message) : 0;
}

QString VORNTcpSocketObject::sendLine(bool rawSend, qint64 size) const
{
    return VornTcpLinkReport::sendLine(rawSend, crypt(), compressor(), peerAddress(), peerPort(), size);
}

// A plain socket that holds nothing of its own hands the bytes straight to
// the kernel, which spares the wait for writability; what the kernel does
// not take, and every byte of an encrypted link, goes through the socket,
// which also finds and reports a link that failed.
qint64 VORNTcpSocketObject::write(const QByteArray& bytes)
{
    if (!isConnected())
        return 0;
    QSslSocket* socket = m_link.socket;
    const bool plain = socket->mode() == QSslSocket::UnencryptedMode && socket->bytesToWrite() == 0;
    const qint64 sent = plain ? VornDirectWriter::sendAtOnce(socket->socketDescriptor(), bytes) : 0;
    if (sent == bytes.size())
        return sent;
    const qint64 written = socket->write(sent == 0 ? bytes : bytes.mid(int(sent)));
    if (written > 0)
        socket->waitForBytesWritten(kWrittenWaitMs);
    return written < 0 && sent == 0 ? written : sent + qMax<qint64>(written, 0);
}
