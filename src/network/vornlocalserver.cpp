/*
 * Listens on a local socket and gives each admitted connection its own VORNLocalThread. A start
 * settles the name, clears a leftover socket file, listens and then hands accepting to m_acceptor,
 * whose accepted signal leads to incomingConnection. Events of a client come back to the slots
 * here, which find it through sender() and emit them again with its descriptor. Sending goes the
 * other way, from a descriptor to its client and into the core.
 */
#include "vornlocalserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QScriptEngine>
#include <QSocketNotifier>

#include <unistd.h>

#include "plugin_base.h"
#include "vorn_sslcrypt.h"
#include "vornacceptor.h"
#include "vornlocalthread.h"
#include "vornscriptmessage.h"
#include "vornsockettypes.h"

namespace {

// Generated names are drawn again when taken; a temp folder that cannot be
// written ends the search after this many.
constexpr int kNameAttempts = 64;

} // namespace

VORNLocalServer::VORNLocalServer(QObject* parent, QScriptEngine* engine)
    : QLocalServer(parent)
    , VornFramedServerCore(kLocalServer,
                           [this](const char* function, const QString& text, int level) { report(function, text, level); })
    , m_engine(engine)
    , m_acceptor(new VORNAcceptor(
          this, [this](const char* function, const QString& text, int level) { report(function, text, level); },
          [this] { return clientCount(); }))
    , m_created(QDateTime::currentDateTime())
{
    VornSocketTypes::registerAll();
    Plugin_base::connect_msg(this);
    connect(m_acceptor, &VORNAcceptor::accepted, this,
            [this](qintptr descriptor) { incomingConnection(quintptr(descriptor)); });
}

VORNLocalServer::~VORNLocalServer()
{
    serverStop();
    endClients(this);
}

void VORNLocalServer::report(const char* function, const QString& text, int level)
{
    emit s_msg(__FILE__, __LINE__, function, text, level);
}

void VORNLocalServer::msg(const char* fl, int ln, const char* fn, const QString& msg, int val)
{
    emit s_msg(fl, ln, fn, msg, val);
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

QString VORNLocalServer::generatedName() const
{
    const QString app = QCoreApplication::instance() ? QCoreApplication::instance()->objectName() : QString();
    // Keeps the low 16 bits as four hex digits, padded with zeros: 0x1A2B3C4D gives "_3C4D_pipe"
    // and 0x2F gives "_002F_pipe", after the application's object name.
    return app + QString::asprintf("_%04X_pipe", VORN_SSLCrypt::random_uint32(0xFFFFFFFFU) & 0xFFFF);
}

bool VORNLocalServer::serverStart()
{
    return serverStart(QString());
}

// A server that already listens answers true and keeps its name, whatever is passed. Otherwise the
// argument goes before m_name, and a name is generated only when both are empty; it stays in
// m_name, so later starts use it again.
bool VORNLocalServer::serverStart(const QString& name)
{
    if (isListening())
        return true;
    QString chosen = !name.isEmpty() ? name : m_name;
    if (chosen.isEmpty()) {
        for (int attempt = 0; attempt < kNameAttempts && chosen.isEmpty(); ++attempt) {
            const QString candidate = generatedName();
            // Listening for a moment proves that the name is free, which matters because the step
            // below deletes the file of the chosen name.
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
    // A socket file left by a process that died makes listen fail. A name with a leading slash is
    // the path itself; "demo" means "/tmp/demo" where the temp folder is /tmp, as Qt places it.
    const QString stale = chosen.startsWith(QLatin1Char('/')) ? chosen : QDir::tempPath() + QLatin1Char('/') + chosen;
    if (QFile::exists(stale))
        QFile::remove(stale);
    if (!listen(chosen))
        return false;
    m_name = serverName();
    acceptInstead();
    return true;
}

// Qt's notifier of the listener is the server's child; a closed listener's
// may still wait there for its deletion. Qt enables it again only when it
// accepts itself.
void VORNLocalServer::acceptInstead()
{
    for (QSocketNotifier* notifier : findChildren<QSocketNotifier*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (notifier->socket() == socketDescriptor()) {
            // Two readers of one listener would compete for its connections, so Qt's is switched
            // off and also cut from the server before the acceptor starts.
            notifier->setEnabled(false);
            notifier->disconnect(this);
        }
    }
    m_acceptor->start(socketDescriptor());
}

bool VORNLocalServer::serverStop()
{
    removeAllCliens();
    // The acceptor lets go of the descriptor before close makes it invalid. The result is true
    // even when nothing was listening.
    m_acceptor->stop();
    if (isListening()) {
        close();
        QLocalServer::removeServer(m_name);
    }
    return true;
}

bool VORNLocalServer::serverStartStop()
{
    // The result is that of the step taken, so a stop also gives true.
    return isListening() ? serverStop() : serverStart(QString());
}

void VORNLocalServer::incomingConnection(quintptr descriptor)
{
    // No QLocalSocket owns the descriptor yet, so the system call closes it; the leading :: keeps
    // QLocalServer::close, which would end the listener, from being picked.
    if (refusesNewClient()) {
        ::close(int(descriptor));
        return;
    }
    auto* socket = new QLocalSocket;
    socket->setSocketDescriptor(qintptr(descriptor), QLocalSocket::ConnectedState, QIODevice::ReadWrite);
    auto* thread = new VORNLocalThread(socket, this, *this);
    admit(qint64(descriptor), thread, this);
    connect(thread, QOverload<quintptr, const QString&>::of(&VORNLocalThread::error), this, &VORNLocalServer::error);
    connect(thread, QOverload<QLocalSocket::LocalSocketError>::of(&VORNLocalThread::error), this,
            &VORNLocalServer::slError);
    connect(thread, &VORNLocalThread::protoSelfChange, this, &VORNLocalServer::protoSelfChange);
    // The signals are connected and the newcomer is announced before serve, so that its events
    // find their slots and follow the announcement.
    emit incomingConnection(serverName(), descriptor);
    thread->serve();
}

VORNLocalThread* VORNLocalServer::senderThread() const
{
    return qobject_cast<VORNLocalThread*>(sender());
}

VORNLocalThread* VORNLocalServer::clientOf(quintptr descriptor) const
{
    return static_cast<VORNLocalThread*>(client(qint64(descriptor)));
}

void VORNLocalServer::slError(QLocalSocket::LocalSocketError code)
{
    if (VORNLocalThread* thread = senderThread())
        emit error2(thread->descriptor(), int(code));
}

void VORNLocalServer::inc_in(qlonglong bytes)
{
    countIn(senderThread(), bytes);
}

void VORNLocalServer::inc_out(qlonglong bytes)
{
    countOut(senderThread(), bytes);
}

void VORNLocalServer::ReadyRead(const QVariant& clientMessage)
{
    if (VORNLocalThread* thread = senderThread()) {
        // The scope is a named object so that it lasts until the emit has returned; a temporary
        // would end before the slots run.
        const VornClientTable::MessageScope scope = answering(thread);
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
    retire(senderThread());
    // Told last, because a paused acceptor may take the next connection at once, and
    // incomingConnection then checks the client limit after the retirement.
    m_acceptor->clientGone();
}

qint64 VORNLocalServer::sendClient(VORNLocalThread* thread, const QVariant& message)
{
    return sendTo(thread, message);
}

qlonglong VORNLocalServer::sendClient(const QVariant& mess, const QVariant& socketDescriptor)
{
    return sendTo(clientOf(quintptr(socketDescriptor.toULongLong())), mess);
}

qlonglong VORNLocalServer::sendClient(const QScriptValue& mess, const QScriptValue& socketDescriptor)
{
    // Both arguments are QVariants here, so this calls the overload above and not itself.
    return sendClient(VornScriptMessage::variant(mess), socketDescriptor.toVariant());
}

void VORNLocalServer::sendAllClients(const QScriptValue& mess)
{
    sendAll(VornScriptMessage::variant(mess));
}

void VORNLocalServer::removeClient(quintptr descriptor)
{
    removeLater(qint64(descriptor));
}

void VORNLocalServer::removeAllCliens()
{
    removeAll();
}

QVariant VORNLocalServer::clientInfo(quintptr descriptor)
{
    VORNLocalThread* thread = clientOf(descriptor);
    return thread ? thread->clientInfo() : QVariant(false);
}

bool VORNLocalServer::setScriptValueThis(const QScriptValue& scriptValue)
{
    return adoptScriptThis(this, scriptValue);
}

QScriptValue VORNLocalServer::getClient(quintptr descriptor)
{
    return clientScriptValue(qint64(descriptor), m_engine);
}
