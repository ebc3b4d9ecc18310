/*
 * Builds the server's collaborators around one server object and gathers the values in effect for
 * its HTTP connections. The initializers hand earlier members to later ones, config and posts to
 * dispatch for example, so the declaration order in the struct must keep the givers first.
 */
#include "vornserverparts.h"

#include "vornhttpconnection.h"
#include "vornserverprocess.h"

namespace {

// The wake-up timer keeps the event loop turning while posts run.
constexpr int kWakeUpIntervalMs = 9999;

} // namespace

VornServerParts::VornServerParts(QObject* server, VornListenerSet::Watch watchListener)
    : posts(server,
            [server](const QString& name) { return server->findChild<QObject*>(name, Qt::FindDirectChildrenOnly) != nullptr; })
    , listeners(server, std::move(watchListener))
    , specialFiles(server, config)
    , dispatch(server, config, posts, specialFiles)
    , plugins(server, posts)
    , cookies(server, [this] {
        // Built anew on each call, so the cookie store gets the connections alive at that moment.
        QList<QObject*> live;
        for (VornHttpConnection* connection : listeners.liveConnections())
            live << connection;
        return live;
    })
    , cookieFiles(server, cookies)
    , updates(server, state)
    , wakeUpper(new QTimer(server))
{
    wakeUpper->setObjectName(QStringLiteral("tmr_wakeUpper"));
    // Only the interval is set here; the timer does not run yet.
    wakeUpper->setInterval(kWakeUpIntervalMs);
}

VornHttpSettings VornServerParts::httpSettings() const
{
    // The result is filled at the time of the call; ask again after a setting changes.
    const VornServerProcess& process = VornServerProcess::instance();
    VornHttpSettings settings;
    settings.language = state.language;
    settings.httpPort = listeners.httpPort();
    settings.https = listeners.https();
    settings.delayAnsMs = process.delayAnsMs;
    settings.maxSizeBodyPOST = process.maxSizeBodyPOST;
    settings.liveTimeNotUseCookieSec = cookies.lifeSec();
    settings.compressor = state.compressor;
    settings.defFiles = specialFiles.defaultFiles();
    return settings;
}
