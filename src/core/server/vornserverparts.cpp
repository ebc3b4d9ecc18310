#include "vornserverparts.h"

#include "vornhttpconnection.h"
#include "vornserver.h"

VornServerParts::VornServerParts(VornServer* server, VornListenerSet::Watch watchListener)
    : posts(server, [server](const QString& name) { return server->containsChild(name); })
    , listeners(server, std::move(watchListener))
    , specialFiles(server, config)
    , dispatch(server, config, posts, specialFiles)
    , plugins(server, posts)
    , cookies(server, [this] {
        QList<QObject*> live;
        for (VornHttpConnection* connection : listeners.liveConnections())
            live << connection;
        return live;
    })
    , cookieFiles(server, cookies)
    , updates(server)
{
}
