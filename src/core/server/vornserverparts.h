#ifndef VORNSERVERPARTS_H
#define VORNSERVERPARTS_H

#include <QPointer>
#include <QTimer>

#include "vornauthcallback.h"
#include "vorncommandchannel.h"
#include "vornconfigdom.h"
#include "vornhttphost.h"
#include "vorncookiefiles.h"
#include "vorncookiestore.h"
#include "vornlistenerset.h"
#include "vornpluginloader.h"
#include "vornpostregistry.h"
#include "vornrequestdispatch.h"
#include "vornserverstate.h"
#include "vornspecialfiles.h"
#include "vornupdatesearch.h"

// The server's collaborators and shared values, which the server holds and
// hands by reference to those of its helpers that work across several of
// them: the life cycle, the information queries and the command answers.
struct VornServerParts
{
    // server: the server object, which the parts log as and whose children
    // free post names avoid; watchListener: how the server watches each
    // listener the set makes.
    VornServerParts(QObject* server, VornListenerSet::Watch watchListener);

    // The values in effect that each HTTP connection reads.
    VornHttpSettings httpSettings() const;

    VornServerState state;
    VornConfigDom config;
    VornPostRegistry posts;
    VornListenerSet listeners;
    VornSpecialFiles specialFiles;
    VornRequestDispatch dispatch;
    VornPluginLoader plugins;
    VornCookieStore cookies;
    VornCookieFiles cookieFiles;
    VornUpdateSearch updates;
    VornAuthCallback authCallback;
    QPointer<VornCommandChannel> channel;
    // Keeps the event loop turning while posts run.
    QPointer<QTimer> wakeUpper;
    // The serial port elevator, when the program has one.
    QPointer<QObject> elevator;
};

#endif
