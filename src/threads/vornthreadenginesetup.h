#ifndef VORNTHREADENGINESETUP_H
#define VORNTHREADENGINESETUP_H

#include <QCoreApplication>

class QObject;
class QScriptEngine;
class VornThreadCore;

// The globals of a script thread's engine, so that a thread script finds
// what a post's script finds: ByteArray, the thread table's constructors,
// scriptEngine, console, server, post, jsext, the value types the creating
// engine offered and the constructors of the loaded plug-ins. No Thread and
// no http. Runs in the thread that owns the engine.
class VornThreadEngineSetup
{
    Q_DECLARE_TR_FUNCTIONS(VornThread)

public:
    VornThreadEngineSetup() = delete;

    // Null for a null engine. Exceptions of the engine's signal handlers go
    // to exceptionReceiver's scriptException(QScriptValue) when one is
    // given; the worker handles its engine's itself.
    static QScriptEngine* init_eng(VornThreadCore& thread, QScriptEngine* engine, QObject* exceptionReceiver);

private:
    static void installHostObjects(VornThreadCore& thread, QScriptEngine* engine);
    static void installValueTypes(VornThreadCore& thread, QScriptEngine* engine);
    static void installPlugins(VornThreadCore& thread, QScriptEngine* engine);
};

#endif
