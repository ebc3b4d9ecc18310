#ifndef VORNSERVERSTATE_H
#define VORNSERVERSTATE_H

#include <QElapsedTimer>
#include <QString>

#include "vornserversettings.h"
#include "vornstatus.h"

// The values the server object and its collaborators share: the status and
// the flags of its life cycle, and the names and switches in effect.
struct VornServerState
{
    int status = VornStatus::Stopped;
    bool paused = false;
    bool serviceStopping = false;
    bool restarting = false;      // end() and init() of a restart run
    bool restartDeferred = false; // a restart waits for a script to return
    QElapsedTimer stopClock;      // since the running end() or halt() began
    VornServerSettings::Given givenByCommandLine;
    bool compressor = true;
    bool ignoreSelfSignSsl = false;
    QString cfgFile;
    QString language;
    QString pidFile;
};

#endif
