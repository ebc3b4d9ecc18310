#ifndef VORNPOSTLIFECYCLE_H
#define VORNPOSTLIFECYCLE_H

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include "vorngarbagepacer.h"
#include "vornstatus.h"

class VornPost;
class VornPostCmdHandler;
class VornPostEngineSetup;
class VornPostObjectRegistry;
class VornPostScriptLoader;
class VornDebugController;
struct VornPostContext;

// A post's status and its way through it: init makes the engine and runs
// the init handler; end runs the end handler, which calls post.finished()
// or is cut off by the server's time-out; halt deletes the post's objects
// and engine; reset is end, halt and init in a row. The status changes go
// out as the post's sig_status.
class VornPostLifecycle
{
    Q_DECLARE_TR_FUNCTIONS(VornPost)

public:
    struct Parts
    {
        VornPostEngineSetup& engineSetup;
        VornPostObjectRegistry& objects;
        VornPostCmdHandler& cmd;
        VornPostScriptLoader& scripts;
    };

    // The post itself for its signals, slots, profiling level and edition
    // hooks, and for the engine and configuration object it shares with its
    // configuration objects; the context for everything it only reads.
    VornPostLifecycle(VornPost& post, const VornPostContext& context, const Parts& parts);

    int status() const { return m_status; }
    bool isInitialized() const { return m_initialized; }
    QDateTime startTime() const { return m_startTime; }

    void init();
    void reset();
    void end(bool isReboot);
    void finished();
    void finish();
    void finishTimeout();
    void halt();
    // The post goes: a running post is ended and halted at once.
    void stopForDestruction();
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
    void dropScriptTimer(const char* function, const char* head, int level);
    void setStatus(int status);
    bool refuseFromScript(const char* call);
    void startEngine();
    bool runHandlerScript(const char* handler, const QString& name);
    void completeStartUp();
    void runEndHandler();
    void abrt();
    void releaseChildren();
    bool startRemoteDebugger();
    void runInitHandler();
    void stopRemoteDebugger();

    VornPost& m_post;
    const VornPostContext& m_context;
    const Parts m_parts;
    QDateTime m_startTime;
    int m_status = VornStatus::Stopped;
    bool m_initialized = false;
    bool m_finishing = false;
    QPointer<QTimer> m_garbageTimer;
    VornGarbagePacer m_garbagePacer;
    QElapsedTimer m_clock;
    QPointer<VornDebugController> m_debugController;
    QPointer<QTimer> m_debugWaitTimer;
};

#endif
