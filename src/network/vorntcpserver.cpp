#include "vorntcpserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QScriptEngine>
#include <QtNetwork/QHostInfo>
#include <QtNetwork/QNetworkInterface>
#include <QtNetwork/QNetworkProxy>
#include <QtNetwork/QSslConfiguration>
#include <QtNetwork/QSslSocket>

#include "plugin_base.h"
#include "vornargumentrefusal.h"
#include "vorn_sslutils.h"
#include "vornacceptor.h"
#include "vornaddresstext.h"
#include "vornscriptmessage.h"
#include "vornsockettypes.h"
#include "vornvaluenesting.h"
#include "vorntcpthread.h"

VORNTcpServer::VORNTcpServer(QObject* parent, QScriptEngine* engine)
    : QTcpServer(parent)
    , VornFramedServerCore(kTcpServer,
                           [this](const char* function, const QString& text, int level) { report(function, text, level); })
    , m_engine(engine)
    , m_acceptor(new VORNAcceptor(
          this, [this](const char* function, const QString& text, int level) { report(function, text, level); },
          [this] { return clientCount(); }))
    , m_tls([this](const char* function, const QString& text, int level) { report(function, text, level); },
            [this] { return m_traceLog; })
    , m_listenAddr(m_listenAddress.toString())
    , m_created(QDateTime::currentDateTime())
{
    VornSocketTypes::registerAll();
    m_framing.setProtoSelf(1);
    setIdleTimeout(kDefaultIdleTimeoutMs);
    setProxy(QNetworkProxy::NoProxy);
    Plugin_base::connect_msg(this);
    connect(m_acceptor, &VORNAcceptor::accepted, this, [this](qintptr descriptor) { incomingConnection(descriptor); });
}

VORNTcpServer::~VORNTcpServer()
{
    endClients(this);
    m_acceptor->stop();
    if (isListening())
        close();
}

void VORNTcpServer::report(const char* function, const QString& text, int level)
{
    emit s_msg(__FILE__, __LINE__, function, text, level);
}

void VORNTcpServer::msg(const char* fl, int ln, const char* fn, const QString& msg, int val)
{
    emit s_msg(fl, ln, fn, msg, val);
}

QString VORNTcpServer::sslProto() const
{
    return VORN_SSLUtils::protocolString(m_tls.protocol);
}

void VORNTcpServer::setSslProto(const QString& name)
{
    QString failure;
    if (!VORN_SSLUtils::protocolSetting(name, m_tls.ssl, &m_tls.protocol, &failure))
        report("setSslProto", failure, -1);
}

void VORNTcpServer::setSslKeyPass(const QString& pass)
{
    if (isListening())
        return;
    m_tls.setPassPhrase(pass);
    if (m_tls.sought())
        sslDir(m_tls.soughtFolder());
}

void VORNTcpServer::sslDir(const QString& dir)
{
    if (isListening() || !m_tls.seek(dir))
        return;
    const QStringList names = m_tls.certificate.subjectInfo(QSslCertificate::CommonName);
    setListen_addr(names.isEmpty() ? QString() : names.first());
}

void VORNTcpServer::sslCertName(const QString& name)
{
    if (isListening())
        return;
    m_tls.name = name;
    if (m_tls.dir.isEmpty() || !QFileInfo::exists(m_tls.dir))
        m_tls.dir = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../etc/ssl"));
    sslDir(m_tls.dir);
}

void VORNTcpServer::setListen_addr(const QString& text)
{
    if (isListening())
        return;
    QHostAddress address;
    if (!text.isEmpty() && address.setAddress(text)) {
        m_listenAddr = address.toString();
    } else if (text.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0) {
        address = QHostAddress(m_tcpVer == 6 ? QHostAddress::AnyIPv6 : QHostAddress::Any);
        m_listenAddr = address.toString();
    } else {
        if (m_tcpVer == 6) {
            address = QHostAddress(QHostAddress::LocalHostIPv6);
        } else if (m_tcpVer == 4) {
            address = QHostAddress(QHostAddress::LocalHost);
        } else {
            const QList<QHostAddress> found = QHostInfo::fromName(text).addresses();
            address = found.isEmpty() ? QHostAddress(QHostAddress::LocalHost) : found.first();
        }
        m_listenAddr = text;
    }
    m_listenAddress = address;
    m_tcpVer = address == QHostAddress(QHostAddress::Any) ? 0 : VornAddressText::version(address);
}

void VORNTcpServer::setListenPort(int port)
{
    if (!isListening())
        m_listenPort = quint16(port);
}

QScriptValue VORNTcpServer::scriptTcpVer() const
{
    return m_engine ? m_engine->toScriptValue(tcpVer()) : QScriptValue();
}

void VORNTcpServer::setScriptTcpVer(const QScriptValue& value)
{
    QScriptEngine* assigning = value.engine();
    QVariant variant;
    if (assigning && VornValueNesting::convertWithin(value, &variant, assigning->currentContext()))
        tcpVer(variant);
}

// The server's settings are refused with SyntaxErrors, the kind its
// scripts have always caught.
VornArgumentRefusal VORNTcpServer::refusal() const
{
    return VornArgumentRefusal(m_engine).keepingKind(QScriptContext::SyntaxError);
}

void VORNTcpServer::tcpVer(const QVariant& value)
{
    const QString text = value.toString();
    const QChar last = text.isEmpty() ? QChar() : text.at(text.size() - 1);
    if (last == QLatin1Char('4') || last == QLatin1Char('6') || last == QLatin1Char('0')) {
        m_tcpVer = last.digitValue();
        return;
    }
    m_tcpVer = 0;
    refusal().outOfRange(
        tr("%1 может иметь значения %2").arg(QStringLiteral("tcpVer"), QStringLiteral("'v0' 'v4' 'v6'")));
}

QString VORNTcpServer::verifyMode() const
{
    return VORN_SSLUtils::verifyModeName(m_tls.verifyMode);
}

bool VORNTcpServer::verifyMode(const QString& name)
{
    if (VORN_SSLUtils::verifyModeFromName(name, &m_tls.verifyMode))
        return true;
    refusal().outOfRange(VORN_SSLUtils::verifyModeChoices());
    return false;
}

QString VORNTcpServer::mode() const
{
    return VORN_SSLUtils::modeText(QSslSocket::SslMode(m_mode));
}

QStringList VORNTcpServer::allAddresses() const
{
    QStringList texts {QHostAddress(QHostAddress::Any).toString()};
    for (const QHostAddress& address : QNetworkInterface::allAddresses())
        texts << address.toString();
    return texts;
}

QVariant VORNTcpServer::clientAddrs() const
{
    QVariantList list;
    for (VORNClientThread* thread : clients())
        list << static_cast<VORNTcpThread*>(thread)->peerAddress();
    return list;
}

bool VORNTcpServer::serverStart()
{
    if (isListening())
        return true;
    if (!listen(m_listenAddress, m_listenPort))
        return false;
    m_tcpVer = m_listenAddress == QHostAddress(QHostAddress::Any) ? 0 : VornAddressText::version(m_listenAddress);
    m_listenPort = serverPort();
    pauseAccepting();
    m_acceptor->start(socketDescriptor());
    emit aTcp(m_listenPort);
    m_mode = m_tls.ssl ? QSslSocket::SslServerMode : QSslSocket::UnencryptedMode;
    return true;
}

bool VORNTcpServer::serverStop()
{
    const quint16 port = m_listenPort;
    removeAll();
    m_acceptor->stop();
    if (isListening())
        close();
    emit rTcp(port);
    m_mode = QSslSocket::UnencryptedMode;
    return true;
}

bool VORNTcpServer::serverStartStop()
{
    return isListening() ? serverStop() : serverStart();
}

QSslSocket* VORNTcpServer::acceptedSocket(qintptr descriptor)
{
    auto* socket = new QSslSocket;
    socket->setSocketDescriptor(descriptor, QAbstractSocket::ConnectedState, QIODevice::ReadWrite);
    socket->setProxy(QNetworkProxy::NoProxy);
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setPeerVerifyMode(QSslSocket::PeerVerifyMode(m_tls.verifyMode));
    socket->setSslConfiguration(config);
    return socket;
}

// A flood of connections gets no more threads than the limit allows, and a
// TLS server never serves a client in the clear.
void VORNTcpServer::incomingConnection(qintptr descriptor)
{
    QSslSocket* socket = acceptedSocket(descriptor);
    if (refusesNewClient()) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    if (!m_tls.applyTo(socket)) {
        report("incomingConnection", tr("ошибка запуска защищенного соединения"), -1);
        socket->abort();
        socket->deleteLater();
        return;
    }
    auto* thread = new VORNTcpThread(socket, this, *this, m_tls);
    admit(qint64(descriptor), thread, this);
    wireClient(thread);
    emit incomingConnection(thread->peerAddress(), ushort(thread->peerPort()), descriptor);
    thread->serve();
}

void VORNTcpServer::wireClient(VORNTcpThread* thread)
{
    connect(thread, QOverload<const QString&, ushort, qintptr, const QString&>::of(&VORNTcpThread::error), this,
            &VORNTcpServer::error);
    connect(thread, QOverload<QAbstractSocket::SocketError>::of(&VORNTcpThread::error), this, &VORNTcpServer::slError);
    connect(thread, &VORNTcpThread::protoSelfChange, this, &VORNTcpServer::protoSelfChange);
}

VORNTcpThread* VORNTcpServer::senderThread() const
{
    return qobject_cast<VORNTcpThread*>(sender());
}

VORNTcpThread* VORNTcpServer::clientOf(qintptr descriptor) const
{
    return static_cast<VORNTcpThread*>(client(qint64(descriptor)));
}

void VORNTcpServer::slError(QAbstractSocket::SocketError code)
{
    if (VORNTcpThread* thread = senderThread())
        emit error2(qintptr(thread->descriptor()), int(code));
}

void VORNTcpServer::inc_in(qlonglong bytes)
{
    countIn(senderThread(), bytes);
}

void VORNTcpServer::inc_out(qlonglong bytes)
{
    countOut(senderThread(), bytes);
}

void VORNTcpServer::ReadyRead(const QVariant& clientMessage)
{
    if (VORNTcpThread* thread = senderThread()) {
        const VornClientTable::MessageScope scope = answering(thread);
        emit readyRead(clientMessage, qintptr(thread->descriptor()));
    }
}

void VORNTcpServer::clientConnected()
{
    if (VORNTcpThread* thread = senderThread())
        emit connected(thread->peerAddress(), ushort(thread->peerPort()), qintptr(thread->descriptor()));
}

void VORNTcpServer::clientDisconnected()
{
    if (VORNTcpThread* thread = senderThread())
        emit disconnected(thread->peerAddress(), ushort(thread->peerPort()), qintptr(thread->descriptor()));
}

void VORNTcpServer::clientThreadFinished()
{
    retire(senderThread());
    m_acceptor->clientGone();
}

qint64 VORNTcpServer::sendClient(VORNTcpThread* thread, const QVariant& message)
{
    return sendTo(thread, message);
}

qlonglong VORNTcpServer::sendClient(const QVariant& mess, qintptr socketDescriptor)
{
    return sendTo(clientOf(socketDescriptor), mess);
}

namespace {

// A descriptor as scripts hand it over: a number, or an object whose
// internal data is one, as host code makes them (a script's own Number
// object has none). A ByteArray carries bytes, no number.
bool descriptorOf(const QScriptValue& value, qintptr* descriptor)
{
    const QScriptValue number = value.isNumber() ? value : value.data();
    if (!number.isNumber())
        return false;
    // Rounded as a variant's conversion rounds, without making the variant.
    *descriptor = qintptr(qRound64(number.toNumber()));
    return true;
}

} // namespace

// Either argument may be the descriptor; the other is the message.
qlonglong VORNTcpServer::sendClient(const QScriptValue& descrip, const QScriptValue& message)
{
    qintptr descriptor = 0;
    if (descriptorOf(descrip, &descriptor))
        return sendClient(VornScriptMessage::variant(message), descriptor);
    descriptorOf(message, &descriptor);
    return sendClient(VornScriptMessage::variant(descrip), descriptor);
}

void VORNTcpServer::sendAllClients(const QScriptValue& mess)
{
    sendAll(VornScriptMessage::variant(mess));
}

void VORNTcpServer::removeClient(qintptr descriptor)
{
    removeLater(qint64(descriptor));
}

void VORNTcpServer::removeAllCliens()
{
    removeAll();
}

bool VORNTcpServer::isConnected(qintptr descriptor)
{
    VORNTcpThread* thread = clientOf(descriptor);
    return thread && thread->isOpen();
}

QVariant VORNTcpServer::clientInfo(qintptr descriptor)
{
    VORNTcpThread* thread = clientOf(descriptor);
    return thread ? thread->clientInfo() : QVariant(false);
}

QString VORNTcpServer::getSslProto(qintptr descriptor)
{
    VORNTcpThread* thread = clientOf(descriptor);
    return thread ? thread->protocolString() : QStringLiteral("UnknownProtocol");
}

int VORNTcpServer::lastErr(qintptr descriptor)
{
    VORNTcpThread* thread = clientOf(descriptor);
    return thread ? thread->lastErr() : -1;
}

bool VORNTcpServer::isLocal(qintptr descriptor)
{
    VORNTcpThread* thread = clientOf(descriptor);
    return thread && thread->isLocal();
}

bool VORNTcpServer::setScriptValueThis(const QScriptValue& scriptValue)
{
    return adoptScriptThis(this, scriptValue);
}

QScriptValue VORNTcpServer::getClient(qintptr descriptor)
{
    return clientScriptValue(qint64(descriptor), m_engine);
}
