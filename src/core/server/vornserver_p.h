#ifndef VORNSERVER_P_H
#define VORNSERVER_P_H

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>

#include "vornauthcallback.h"
#include "vorncommandchannel.h"
#include "vorncommandclient.h"
#include "vornconfigdom.h"
#include "vorncookiefiles.h"
#include "vorncookiestore.h"
#include "vorninfoqueries.h"
#include "vornlistenerset.h"
#include "vornloggerlight.h"
#include "vornpluginloader.h"
#include "vornpostregistry.h"
#include "vornrequestdispatch.h"
#include "vornserversettings.h"
#include "vornspecialfiles.h"
#include "vornstatus.h"
#include "vornupdatesearch.h"

class VornServer;

// The private part of VornServer: its collaborators and the state of its
// life cycle.
class VornServerPrivate
{
public:
    // watchListener: how the server watches each listener the set makes.
    VornServerPrivate(VornServer* q, VornListenerSet::Watch watchListener);

    VornConfigDom config;
    VornPostRegistry posts;
    VornListenerSet listeners;
    VornSpecialFiles specialFiles;
    VornRequestDispatch dispatch;
    VornPluginLoader plugins;
    VornCookieStore cookies;
    VornCookieFiles cookieFiles;
    VornInfoQueries info;
    VornUpdateSearch updates;
    QPointer<VornCommandChannel> channel;
    std::unique_ptr<VornCommandClient> commandClient;
    VornAuthCallback authCallback;
    QVariant pendingUrl;

    QPointer<VornLoggerLight> logger;
    QPointer<QTimer> wakeUpper;
    // The serial port elevator, when the program has one.
    QPointer<QObject> elevator;
    mutable QElapsedTimer etimer;
    QElapsedTimer haltWait;  // how long waitEvalFinish has been waiting
    QElapsedTimer stopClock; // since the running end() or halt() began
    bool restarting = false;      // end() and init() of a restart run
    bool restartDeferred = false; // a restart waits for a script to return

    int status = VornStatus::Stopped;
    bool paused = false;
    bool serviceStopping = false;
    VornServerSettings::Given givenByCommandLine;
    bool compressor = true;
    bool ignoreSelfSignSsl = false;
    QString cfgFile;
    QString language;
    QString pidFile;
};

#endif
