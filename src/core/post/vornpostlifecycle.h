#ifndef VORNPOSTLIFECYCLE_H
#define VORNPOSTLIFECYCLE_H

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include "vorngarbagepacer.h"
#include "vornstatus.h"

class QDomElement;
class QScriptValue;
class VornPostCmdHandler;
class VornPostEngineSetup;
class VornPostObjectRegistry;
class VornPostProfiling;
class VornPostScriptLoader;
class VornPostStages;
class VornDebugController;
struct VornPostContext;

// A post's status and its way through it: init makes the engine and runs
// the init handler; end runs the end handler, which calls post.finished()
// or is cut off by the server's time-out; halt deletes the post's objects
// and engine; reset is end, halt and init in a row. It tells the post each
// stage (VornPostStages), which raises its signals for them.
class VornPostLifecycle
{
    Q_DECLARE_TR_FUNCTIONS(VornPost)

public:
    // The post's configuration, the object the configuration fills and
    // the collaborators the life cycle drives.
    struct Parts
    {
        const QDomElement& element;
        const QString& configFile;
        QScriptValue& configObject;
        VornPostEngineSetup& engineSetup;
        VornPostObjectRegistry& objects;
        VornPostCmdHandler& cmd;
        VornPostScriptLoader& scripts;
        VornPostProfiling& profiling;
    };

    VornPostLifecycle(const VornPostContext& context, const Parts& parts, VornPostStages& stages);

    int status() const { return m_status; }
    bool isInitialized() const { return m_initialized; }
    QDateTime startTime() const { return m_startTime; }

    // sender: the object whose signal called the post's slot, if any; a
    // script's timer that ends up finishing the post goes with the finish.
    void init();
    void reset(QObject* sender);
    void end(bool isReboot, QObject* sender);
    void finished();
    void finish(QObject* sender);
    void finishTimeout(QObject* sender);
    void halt();
    // The post goes: a running post is ended and halted at once.
    void stopForDestruction(QObject* sender);
    bool processEvents(ushort ms, bool e);
    void collectGarbage();
    // After a request: collects when the pacer says it is due.
    void collectGarbageAfterRequest();
    // The post lets go of its engine and the values kept of it.
    void deleteJSengine();
    // A start-up held back for the remote debugger goes on: a front end
    // connected (from the controller) or the wait ran out.
    void debugConnected(QObject* sender);
    VornDebugController* debugController() const { return m_debugController.data(); }

private:
    void dropScriptTimer(QObject* sender, const char* function, const char* head, int level);
    void setStatus(int status);
    bool refuseFromScript(const char* call);
    void startEngine();
    bool runHandlerScript(const char* handler, const QString& name);
    void completeStartUp();
    void runEndHandler(QObject* sender);
    // The profiler's agent as the post's level asks.
    void applyProfilingLevel();
    void abrt();
    void releaseChildren();
    bool startRemoteDebugger();
    void runInitHandler();
    void stopRemoteDebugger();

    const VornPostContext& m_context;
    const Parts m_parts;
    VornPostStages& m_stages;
    QDateTime m_startTime;
    int m_status = VornStatus::Stopped;
    bool m_initialized = false;
    bool m_finishing = false;
    QPointer<QTimer> m_garbageTimer;
    VornGarbagePacer m_garbagePacer;
    QElapsedTimer m_clock;
    QPointer<VornDebugController> m_debugController;
    QMetaObject::Connection m_debugConnection;
    QPointer<QTimer> m_debugWaitTimer;
};

#endif
