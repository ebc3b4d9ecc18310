#ifndef VORNPOSTSTAGES_H
#define VORNPOSTSTAGES_H

#include <QtGlobal>

class QScriptEngine;

// What a post's life cycle tells its post on the way through its stages.
// The post answers with its signals, its own state and its edition's hooks;
// the life cycle keeps the status and the timers.
class VornPostStages
{
public:
    virtual ~VornPostStages() = default;

    virtual void statusChanged(int status) = 0;
    virtual void stopBegun() = 0;
    // The start-up is done and the first requests may come.
    virtual void startedUp() = 0;
    // The end handler is done or was cut off.
    virtual void workEnded() = 0;

    virtual void profilingLevelTaken(qint8 level) = 0;
    // The post takes the new engine as its own and hears its signal
    // handlers' exceptions.
    virtual void engineTaken(QScriptEngine* engine) = 0;
    // The configuration names "stuff@" alone: the directory of the init
    // handler may stand in for it.
    virtual void defaultDirsOpen() = 0;
    virtual void debuggerConfigured(bool on) = 0;
    virtual void debuggerDetaching() = 0;
    // The engine goes: the profiler's report goes to the log first.
    virtual void engineGoing() = 0;
};

#endif
