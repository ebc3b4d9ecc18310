#ifndef VORNSERVER_P_H
#define VORNSERVER_P_H

#include <QElapsedTimer>
#include <QPointer>

#include <memory>

#include "vorncommandanswers.h"
#include "vorncommandclient.h"
#include "vorninfoqueries.h"
#include "vornloggerlight.h"
#include "vornserverlifecycle.h"
#include "vornserverparts.h"
#include "vornstopwatch.h"
#include "vornurlopener.h"

class VornServer;

// The private part of VornServer: its collaborators, the parts they share
// and the state of its own script functions.
class VornServerPrivate
{
public:
    // host: the server's side of the life cycle; watchListener: how the
    // server watches each listener the set makes; wirePost: how it connects
    // each post the configuration makes.
    VornServerPrivate(VornServer* q, VornLifecycleHost& host, VornListenerSet::Watch watchListener,
                      VornServerLifecycle::PostWiring wirePost);

    VornServerParts parts;
    VornServerLifecycle lifecycle;
    VornInfoQueries info;
    VornCommandAnswers answers;
    // Set when this process is a second copy that asks the running host.
    std::unique_ptr<VornCommandClient> commandClient;
    VornUrlOpener urls;
    QPointer<VornLoggerLight> logger;
    VornStopwatch etimer;
    QElapsedTimer haltWait; // how long waitEvalFinish has been waiting
};

#endif
