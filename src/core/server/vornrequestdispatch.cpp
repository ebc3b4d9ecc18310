#include "vornrequestdispatch.h"

#include <QTimer>

#include "vornconfigdom.h"
#include "vornhttpconnection.h"
#include "vornpost.h"
#include "vornpostregistry.h"
#include "vornserverlog.h"
#include "vornspecialfiles.h"

namespace {

constexpr int kOsAccountsRefused = -1;

// A wrong password is answered only after this pause, to slow guessing.
constexpr int kAuthFailureDelayMs = 2000;
constexpr int kNotFound = 404;
// Requests are logged from this level on, their whole query from the next.
constexpr int kRequestLogLevel = 3;
constexpr int kFullQueryLevel = 4;

// The request line for the log: without its protocol word and with every
// query value blanked, so that no argument value reaches the log.
QString requestLogText(const VornHttpConnection* connection)
{
    QString text = connection->headerFirstStr();
    const int lastSpace = text.lastIndexOf(QLatin1Char(' '));
    if (lastSpace > 0)
        text.truncate(lastSpace);
    for (int eq = text.indexOf(QLatin1Char('=')); eq >= 0; eq = text.indexOf(QLatin1Char('='), eq + 1)) {
        int amp = text.indexOf(QLatin1Char('&'), eq + 1);
        if (amp < 0)
            amp = text.size();
        text.remove(eq + 1, amp - eq - 1);
    }
    if (!logPasses(kFullQueryLevel) && connection->argCnt() > 0) {
        const int question = text.indexOf(QLatin1Char('?'));
        if (question >= 0)
            text = text.left(question + 1) + QStringLiteral("... (argCnt: %1)").arg(connection->argCnt());
    }
    return text;
}

// What follows "stat@" in the name of a request's static file:
// "/stat/css/a.css" and "/css/a.css" both name "stat@css/a.css".
QString staticFileTail(const VornHttpConnection* connection)
{
    const QString path = connection->pathByNum(0) == QLatin1String("stat") ? connection->pathFromNum(1)
                                                                            : connection->path();
    return path.mid(1);
}

} // namespace

VornRequestDispatch::VornRequestDispatch(QObject* owner, const VornConfigDom& config, VornPostRegistry& posts,
                                         VornSpecialFiles& specialFiles)
    : m_owner(owner), m_config(config), m_posts(posts), m_specialFiles(specialFiles)
{
}

int VornRequestDispatch::refuseOsAccounts()
{
    setAuth(VornServerSettings::AuthType::Vorn, m_authToken);
    VLOG_OWNER(tr("в UNIX системах не работает механизм авторизации с системными пользователями"), 0);
    VLOG_OWNER(tr("чтобы использовать стандартный алгоритм, включите в конфигурации vorn.xml: auth.type = 'vorn'"), 0);
    return kOsAccountsRefused;
}

void VornRequestDispatch::setAuth(VornServerSettings::AuthType type, const QString& token)
{
    m_authType = type;
    m_authToken = token;
}

bool VornRequestDispatch::answer(VornHttpConnection* connection)
{
    VLOG_OWNER(tr("запрос от %1: %2").arg(connection->peerAddress(), requestLogText(connection)), kRequestLogLevel);
    if (answerFavicon(connection) || answerBasicAuth(connection))
        return true;
    if (connection->pathCnt() > 0) {
        if (VornPost* post = m_posts.livePostNamed(connection->pathByNum(0)))
            return post->cmd(connection);
        // Opening the file is the one look at the disk: a path that names
        // no file leaves the request to the posts.
        const QString file = m_specialFiles.folderFile(QStringLiteral("stat"), staticFileTail(connection));
        if (!file.isEmpty() && connection->respFoundFile(file))
            return true;
    }
    const QString serverPost = m_config.configAttribute({QStringLiteral("serverPost")});
    if (!serverPost.isEmpty()) {
        if (VornPost* post = m_posts.livePostNamed(serverPost))
            return post->cmd(connection);
    }
    VornPost* first = m_posts.firstLive();
    if (first && first->cmd(connection))
        return true;
    if (!connection->isFinished()) {
        VLOG_OWNER(tr("ресурс %1 не найден").arg(connection->path()), -1);
        connection->respError(kNotFound, QString());
    }
    return true;
}

bool VornRequestDispatch::answerFavicon(VornHttpConnection* connection)
{
    // "favicon" up to the first dot, if any.
    const QString first = connection->pathByNum(0);
    const QLatin1String favicon("favicon");
    if (!first.startsWith(favicon) || (first.size() > favicon.size() && first.at(favicon.size()) != QLatin1Char('.')))
        return false;
    const QString name = m_favicon.isEmpty() ? QStringLiteral("stat@favicon.png") : m_favicon;
    return connection->respFile(name);
}

bool VornRequestDispatch::answerBasicAuth(VornHttpConnection* connection)
{
    if (m_authToken.isEmpty())
        return false;
    if (connection->auth().isEmpty()) {
        connection->respAuthenticate();
        VLOG_OWNER(tr("запрос авторизации для %1").arg(connection->peerAddress()), 1);
        return true;
    }
    if (connection->auth() == m_authToken)
        return false;
    VLOG_OWNER(tr("провал авторизации для %1").arg(connection->peerAddress()), -1);
    QTimer::singleShot(kAuthFailureDelayMs, connection, &VornHttpConnection::respAuthenticate);
    return true;
}
