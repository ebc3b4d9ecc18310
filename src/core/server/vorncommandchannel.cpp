/*
 * Listens for commands on a local socket in a separate thread, while the list of accepted
 * connections and the listening state stay in the thread of this object. A new connection goes
 * through checkPeer(), which lists or closes it; its messages go to the owner's pipe_s_in slot,
 * and the answer comes back through reply(). After the constructor, work on the server is queued
 * to its own thread, because a socket must be used from one thread only. beginOpening() comes
 * first, then finishOpening() collects the outcome.
 */
#include "vorncommandchannel.h"

#include <QThread>

#include <memory>

#include "vornchannelaccess.h"
#include "vornchannelcommand.h"
#include "vornenvironment.h"
#include "vornevalaborter.h"
#include "vornlocalserver.h"
#include "vornpeercredentials.h"
#include "vornserverlog.h"

namespace {

constexpr int kMaxPending = 3;
// Commands come from a few -cmd clients at a time, each gone after its
// answer: more connections at once are a peer holding a thread and
// descriptors of the host for each, and the oldest make room.
constexpr int kMaxClients = 32;
constexpr int kOpenedLevel = 4;
// The socket's trace shows from this threshold on.
constexpr int kTraceThreshold = 5;

} // namespace

VornCommandChannel::VornCommandChannel(QObject* owner)
    : QObject(owner), m_owner(owner), m_thread(new QThread(this)), m_holder(new QObject)
{
    m_thread->setObjectName(QStringLiteral("_pipe_s_thread"));
    m_server = new VORNLocalServer(m_holder, nullptr);
    m_server->setObjectName(QStringLiteral("_pipe_s"));
    m_server->setTraceLog(logThreshold() > kTraceThreshold);
    m_server->setMaxPendingConnections(kMaxPending);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // The socket's reports reach the log even when no application object
    // holds the server.
    QObject::connect(m_server, SIGNAL(s_msg(const char*,int,const char*,QString,int)), owner,
                     SLOT(plugin_msg(const char*,int,const char*,QString,int)), Qt::UniqueConnection);
    // This object is a child of the owner and shares its thread, so queued signals reach both in
    // the order they were emitted: a connection announced before its data is checked before its
    // command is looked at.
    connect(m_server, SIGNAL(incomingConnection(QString,quintptr)), this, SLOT(checkPeer(QString,quintptr)));
    connect(m_server, &VORNLocalServer::disconnected, this, &VornCommandChannel::forget);
    connect(m_server, &VORNLocalServer::readyRead, m_server, &VornCommandChannel::abortOnHalt, Qt::DirectConnection);
    connect(m_server, SIGNAL(readyRead(QVariant,quintptr)), owner, SLOT(pipe_s_in(QVariant,quintptr)));
    // The holder has no parent because Qt does not move a child object to another thread on its
    // own.
    m_holder->moveToThread(m_thread);
    m_thread->start();
}

VornCommandChannel::~VornCommandChannel()
{
    VORNLocalServer* server = m_server.data();
    // The server is deleted in its own thread, after the requests queued earlier. The call waits
    // for that, so the thread's event loop must still be running, and the destructor must not run
    // in that thread.
    QMetaObject::invokeMethod(m_holder, [server] { delete server; }, Qt::BlockingQueuedConnection);
    m_holder->deleteLater();
    m_thread->quit();
    m_thread->wait();
}

void VornCommandChannel::beginOpening(quint16 id)
{
    // A valid future means that an opening is under way and finishOpening() has not collected it
    // yet. After a failed opening both tests pass again, so another attempt is possible.
    if (!m_server || m_listening || m_opening.valid())
        return;
    m_openingId = id;
    m_openingProblem.clear();
    m_path = VornChannelAccess::socketPath(VornEnvironment::get(QStringLiteral("USER")), id, true, &m_openingProblem);
    // Once this method returns, only the queued call holds the promise. If the call is dropped
    // without running, the promise breaks and get() in finishOpening() throws instead of waiting
    // forever.
    auto outcome = std::make_shared<std::promise<bool>>();
    m_opening = outcome->get_future();
    if (m_path.isEmpty()) {
        outcome->set_value(false);
        return;
    }
    VORNLocalServer* server = m_server.data();
    const QString path = m_path;
    QMetaObject::invokeMethod(server, [server, path, outcome] { outcome->set_value(server->serverStart(path)); },
                              Qt::QueuedConnection);
}

bool VornCommandChannel::finishOpening()
{
    // get() uses the future up, so a second call returns the known state without waiting or
    // logging again.
    if (!m_opening.valid())
        return m_listening;
    try {
        m_listening = m_opening.get();
    } catch (const std::future_error&) {
        // The server went before its thread came to the request.
        m_listening = false;
    }
    const QString opened = tr("открыт канал для приема команд с идентификатором %1").arg(m_openingId);
    if (!m_listening) {
        VLOG_OWNER(opened + QStringLiteral(": ") + tr("с ошибкой")
                       + (m_openingProblem.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(m_openingProblem)),
                   -1);
        return false;
    }
    VLOG_OWNER(opened, kOpenedLevel);
    return true;
}

bool VornCommandChannel::fromOwnUser(quintptr descriptor, uint* peer)
{
    const VornPeerCredentials credentials = VornPeerCredentials::of(qintptr(descriptor));
    if (!credentials.known())
        return false;
    *peer = credentials.uid();
    return *peer == VornChannelAccess::ownUser();
}

// In the channel's thread: the main thread may be held by a script.
void VornCommandChannel::abortOnHalt(const QVariant& message, quintptr descriptor)
{
    uint peer = 0;
    // The user is looked up again from the descriptor because m_accepted belongs to the other
    // thread and must not be read here. The halt itself still goes on to the owner's slot for its
    // answer.
    if (VornChannelCommand::parse(message).kind == VornChannelCommand::Halt && fromOwnUser(descriptor, &peer))
        VornEvalAborter::instance().request(tr("команда halt"));
}

void VornCommandChannel::checkPeer(const QString&, quintptr descriptor)
{
    uint peer = 0;
    if (!fromOwnUser(descriptor, &peer)) {
        // The system reuses descriptor numbers, so an old entry with this number must not let the
        // refused connection through.
        m_accepted.removeAll(descriptor);
        VLOG_OWNER(tr("канал команд: отказано процессу пользователя %1, соединение закрыто").arg(peer), -1);
        removeClient(descriptor);
        return;
    }
    if (m_accepted.size() >= kMaxClients) {
        // Said once for each time the channel fills up.
        if (!m_full)
            VLOG_OWNER(tr("канал команд: открыто %1 соединений, закрываются самые старые").arg(kMaxClients), -1);
        m_full = true;
        // With 32 connections listed, the 33rd pushes out the first and takes its place at the
        // end, so the list stays at 32. The oldest leaves the list at once, so its commands are
        // refused even before the queued close has run.
        removeClient(m_accepted.takeFirst());
    } else {
        m_full = false;
    }
    m_accepted.append(descriptor);
}

void VornCommandChannel::removeClient(quintptr descriptor)
{
    if (VORNLocalServer* server = m_server.data())
        QMetaObject::invokeMethod(server, [server, descriptor] { server->removeClient(descriptor); }, Qt::QueuedConnection);
}

void VornCommandChannel::forget(quintptr descriptor)
{
    m_accepted.removeAll(descriptor);
}

void VornCommandChannel::reply(quintptr descriptor, const QString& answer)
{
    VORNLocalServer* server = m_server.data();
    if (!server)
        return;
    QMetaObject::invokeMethod(server, [server, answer, descriptor] {
        // Sending and closing share one queued call, in this order, so that the connection is not
        // removed before its answer is handed over.
        server->sendClient(answer, QVariant(quint64(descriptor)));
        server->removeClient(descriptor);
    }, Qt::QueuedConnection);
}
