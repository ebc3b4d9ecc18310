#include "vorncommandchannel.h"

#include "vornchannelaccess.h"
#include "vornenvironment.h"
#include "vornlocalserver.h"
#include "vornserverlog.h"

namespace {

constexpr int kMaxPending = 3;
constexpr int kOpenedLevel = 4;
// The socket's trace shows from this threshold on.
constexpr int kTraceThreshold = 5;

} // namespace

VornCommandChannel::VornCommandChannel(QObject* owner)
    : QObject(owner), m_owner(owner)
{
    m_server = new VORNLocalServer(owner, nullptr);
    m_server->setObjectName(QStringLiteral("_pipe_s"));
    m_server->setTraceLog(logThreshold() > kTraceThreshold);
    m_server->setMaxPendingConnections(kMaxPending);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // The socket's reports reach the log even when no application object
    // holds the server.
    QObject::connect(m_server, SIGNAL(s_msg(const char*,int,const char*,QString,int)), owner,
                     SLOT(plugin_msg(const char*,int,const char*,QString,int)), Qt::UniqueConnection);
    connect(m_server, SIGNAL(incomingConnection(QString,quintptr)), this, SLOT(checkPeer(QString,quintptr)));
    connect(m_server, &VORNLocalServer::disconnected, this, &VornCommandChannel::forget);
    connect(m_server, SIGNAL(readyRead(QVariant,quintptr)), owner, SLOT(pipe_s_in(QVariant,quintptr)));
}

VornCommandChannel::~VornCommandChannel()
{
    delete m_server.data();
}

bool VornCommandChannel::isListening() const
{
    return m_server && m_server->isListening();
}

bool VornCommandChannel::open(quint16 id)
{
    if (!m_server || m_server->isListening())
        return true;
    QString problem;
    m_path = VornChannelAccess::socketPath(VornEnvironment::get(QStringLiteral("USER")), id, true, &problem);
    const QString opened = tr("открыт канал для приема команд с идентификатором %1").arg(id);
    if (m_path.isEmpty() || !m_server->serverStart(m_path)) {
        VLOG_OWNER(opened + QStringLiteral(": ") + tr("с ошибкой")
                       + (problem.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(problem)),
                   -1);
        return false;
    }
    VLOG_OWNER(opened, kOpenedLevel);
    return true;
}

void VornCommandChannel::checkPeer(const QString&, quintptr descriptor)
{
    uint peer = 0;
    if (VornChannelAccess::peerUser(qintptr(descriptor), &peer) && peer == VornChannelAccess::ownUser()) {
        m_accepted.insert(descriptor);
        return;
    }
    m_accepted.remove(descriptor);
    VLOG_OWNER(tr("канал команд: отказано процессу пользователя %1, соединение закрыто").arg(peer), -1);
    m_server->removeClient(descriptor);
}

void VornCommandChannel::forget(quintptr descriptor)
{
    m_accepted.remove(descriptor);
}

void VornCommandChannel::reply(quintptr descriptor, const QString& answer)
{
    if (!m_server)
        return;
    m_server->sendClient(answer, QVariant(quint64(descriptor)));
    m_server->removeClient(descriptor);
}
