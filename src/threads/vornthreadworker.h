#ifndef VORNTHREADWORKER_H
#define VORNTHREADWORKER_H

#include <QCoreApplication>
#include <QScriptProgram>
#include <QScriptValue>

#include <memory>

class QEventLoop;
class VornThreadCore;
class VornThreadEngine;
struct JSCallFunc;

// The worker's side of a script thread, alive while the runner runs: its
// own engine, set up and with the script evaluated, and the loop that takes
// the queued calls one after another and hands each outcome back.
class VornThreadWorker
{
    Q_DECLARE_TR_FUNCTIONS(VornThread)

public:
    explicit VornThreadWorker(VornThreadCore& core);
    ~VornThreadWorker();

    void serve();

private:
    void setUp();
    JSCallFunc* getTask();
    void reportIdle();
    void runCall(JSCallFunc* record);
    void callFunction(JSCallFunc* record, const QScriptValue& function);
    void signalHandlerException(const QScriptValue& exception);
    void finish();

    VornThreadCore& m_core;
    std::unique_ptr<VornThreadEngine> m_engine;
    QEventLoop* m_loop = nullptr;
    QScriptProgram m_callProgram;
};

#endif
