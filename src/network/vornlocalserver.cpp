#include "vornlocalserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QScriptEngine>

#include "plugin_base.h"
#include "vorn_sslcrypt.h"
#include "vornlocalthread.h"
#include "vornsockettypes.h"

namespace {

constexpr int kMinTimeoutMs = 10;
constexpr int kMaxTimeoutMs = 30000;
// Generated names are drawn again when taken; a temp folder that cannot be
// written ends the search after this many.
constexpr int kNameAttempts = 64;

} // namespace

VORNLocalServer::VORNLocalServer(QObject* parent, QScriptEngine* engine)
    : QLocalServer(parent)
    , VORNFramedSettings(333, 1)
    , m_engine(engine)
    , m_created(QDateTime::currentDateTime())
    , m_clients([this](const char* function, const QString& text, int level) { report(function, text, level); },
                [this] { return m_traceLog; })
{
    VORNSocketTypes::registerAll();
    m_framing.setReport([this](const char* function, const QString& text, int level) { report(function, text, level); },
                        [this] { return m_traceLog; });
    Plugin_base::connect_msg(this);
}

VORNLocalServer::~VORNLocalServer()
{
    serverStop();
    m_framing.wipePassword();
}

void VORNLocalServer::report(const char* function, const QString& text, int level)
{
    emit s_msg(__FILE__, __LINE__, function, text, level);
}

void VORNLocalServer::msg(const char* fl, int ln, const char* fn, const QString& msg, int val)
{
    emit s_msg(fl, ln, fn, msg, val);
}

void VORNLocalServer::setMaxFrameSize(uint bytes)
{
    VORNFramedSettings::setMaxFrameSize(bytes);
    m_clients.setMaxFrameSize(maxFrameSize());
}

void VORNLocalServer::setTimeout(int ms)
{
    if (ms < kMinTimeoutMs || ms > kMaxTimeoutMs)
        return;
    m_timeout = ms;
    m_clients.setTimeout(ms);
}

void VORNLocalServer::protoSelf(uchar version)
{
    m_framing.setProtoSelf(version);
    m_clients.setProtoSelf(m_framing.protoSelf());
}

void VORNLocalServer::setStopChar(int c)
{
    m_stopChar = qint8(c & 0xFF);
    m_clients.setStopChar(m_stopChar);
}

void VORNLocalServer::setStopWord(const QString& word)
{
    m_stopWord = word;
    m_clients.setStopWord(word);
}

void VORNLocalServer::setWorldAccess(bool on)
{
    if (!isListening())
        m_worldAccess = on;
}

void VORNLocalServer::setPipeName(const QString& name)
{
    if (!isListening())
        m_name = name;
}

void VORNLocalServer::setTraceLog(bool on)
{
    if (on == m_traceLog)
        return;
    m_traceLog = on;
    report("setTraceLog", tr("трассировка %1").arg(on ? tr("включена") : tr("выключена")), 1);
}

QVariant VORNLocalServer::clientDescriptors() const
{
    return m_clients.descriptors(true);
}

QString VORNLocalServer::generatedName() const
{
    const QString app = QCoreApplication::instance() ? QCoreApplication::instance()->objectName() : QString();
    return app + QString::asprintf("_%04X_pipe", VORN_SSLCrypt::random_uint32(0xFFFFFFFFU) & 0xFFFF);
}

bool VORNLocalServer::serverStart()
{
    return serverStart(QString());
}

bool VORNLocalServer::serverStart(const QString& name)
{
    if (isListening())
        return true;
    QString chosen = !name.isEmpty() ? name : m_name;
    if (chosen.isEmpty()) {
        for (int attempt = 0; attempt < kNameAttempts && chosen.isEmpty(); ++attempt) {
            const QString candidate = generatedName();
            if (listen(candidate)) {
                chosen = serverName();
                close();
            }
        }
        if (chosen.isEmpty())
            return false;
    }
    m_name = chosen;
    if (m_worldAccess)
        setSocketOptions(QLocalServer::WorldAccessOption);
    const QString stale = chosen.startsWith(QLatin1Char('/')) ? chosen : QDir::tempPath() + QLatin1Char('/') + chosen;
    if (QFile::exists(stale))
        QFile::remove(stale);
    if (!listen(chosen))
        return false;
    m_name = serverName();
    return true;
}

bool VORNLocalServer::serverStop()
{
    removeAllCliens();
    if (isListening()) {
        close();
        QLocalServer::removeServer(m_name);
    }
    return true;
}

bool VORNLocalServer::serverStartStop()
{
    return isListening() ? serverStop() : serverStart(QString());
}

void VORNLocalServer::incomingConnection(quintptr descriptor)
{
    auto* socket = new QLocalSocket;
    socket->setSocketDescriptor(qintptr(descriptor), QLocalSocket::ConnectedState, QIODevice::ReadWrite);
    auto* thread = new VORNLocalThread(socket, this);
    thread->setTimeout(m_timeout);
    m_clients.add(qint64(descriptor), thread);
    connect(thread, QOverload<quintptr, const QString&>::of(&VORNLocalThread::error), this, &VORNLocalServer::error);
    connect(thread, &VORNLocalThread::readyRead, this, &VORNLocalServer::ReadyRead);
    connect(thread, QOverload<QLocalSocket::LocalSocketError>::of(&VORNLocalThread::error), this,
            &VORNLocalServer::slError);
    connect(thread, &QThread::started, this, &VORNLocalServer::clientConnected);
    connect(thread, &VORNLocalThread::disconnected, this, &VORNLocalServer::clientDisconnected);
    connect(thread, &QThread::finished, this, &VORNLocalServer::clientThreadFinished, Qt::QueuedConnection);
    connect(thread, &VORNLocalThread::inc_in, this, &VORNLocalServer::inc_in);
    connect(thread, &VORNLocalThread::inc_out, this, &VORNLocalServer::inc_out);
    connect(thread, &VORNLocalThread::protoSelfChange, this, &VORNLocalServer::protoSelfChange);
    emit incomingConnection(serverName(), descriptor);
    VORNClientTable::start(thread);
}

VORNLocalThread* VORNLocalServer::senderThread() const
{
    return qobject_cast<VORNLocalThread*>(sender());
}

VORNLocalThread* VORNLocalServer::clientOf(quintptr descriptor) const
{
    return static_cast<VORNLocalThread*>(m_clients.find(qint64(descriptor)));
}

void VORNLocalServer::slError(QLocalSocket::LocalSocketError code)
{
    if (VORNLocalThread* thread = senderThread())
        emit error2(thread->descriptor(), int(code));
}

void VORNLocalServer::inc_in(qlonglong bytes)
{
    if (!senderThread())
        return;
    ++m_inCount;
    m_inCountBytes += bytes;
}

void VORNLocalServer::inc_out(qlonglong bytes)
{
    if (!senderThread())
        return;
    ++m_outCount;
    m_outCountBytes += bytes;
}

void VORNLocalServer::ReadyRead(const QVariant& clientMessage)
{
    if (VORNLocalThread* thread = senderThread()) {
        m_protoDest = thread->protoDest();
        const VORNClientTable::MessageScope answering(m_clients, thread);
        emit readyRead(clientMessage, thread->descriptor());
    }
}

void VORNLocalServer::clientConnected()
{
    if (VORNLocalThread* thread = senderThread())
        emit connected(thread->descriptor());
}

void VORNLocalServer::clientDisconnected()
{
    if (VORNLocalThread* thread = senderThread())
        emit disconnected(thread->descriptor());
}

void VORNLocalServer::clientThreadFinished()
{
    VORNLocalThread* thread = senderThread();
    if (!thread)
        return;
    m_clients.forget(thread);
    thread->deleteLater();
}

void VORNLocalServer::removeClientThread(quintptr descriptor)
{
    if (VORNLocalThread* thread = clientOf(descriptor)) {
        m_clients.forget(thread);
        thread->deleteLater();
    }
}

qint64 VORNLocalServer::sendClient(VORNLocalThread* thread, const QVariant& message)
{
    return thread ? thread->sendValue(message) : 0;
}

qlonglong VORNLocalServer::sendClient(const QVariant& mess, const QVariant& socketDescriptor)
{
    return sendClient(clientOf(quintptr(socketDescriptor.toULongLong())), mess);
}

void VORNLocalServer::sendAllClients(const QVariant& mess)
{
    for (VORNClientThread* thread : m_clients.threads())
        thread->sendValue(mess);
}

void VORNLocalServer::removeClient(quintptr descriptor)
{
    m_clients.stopLater(qint64(descriptor));
}

void VORNLocalServer::removeAllCliens()
{
    m_clients.stopAll();
}

QVariant VORNLocalServer::clientInfo(quintptr descriptor)
{
    VORNLocalThread* thread = clientOf(descriptor);
    return thread ? thread->clientInfo() : QVariant(false);
}

#ifndef VORN_HOST_BUILD
bool VORNLocalServer::setScriptValueThis(const QScriptValue& scriptValue)
{
    if (!scriptValue.isQObject() || scriptValue.toQObject() != this)
        return false;
    m_scriptThis = scriptValue;
    return true;
}

QScriptValue VORNLocalServer::getClient(quintptr descriptor)
{
    VORNLocalThread* thread = clientOf(descriptor);
    return thread ? thread->getScriptValueThis(m_engine) : QScriptValue(false);
}
#endif
