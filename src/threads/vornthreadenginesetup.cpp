/*
 * Fills a script engine with its globals in a fixed order: the engine's own reference and
 * constructors, then the host objects, then value types, then plug-ins. Later steps build on
 * earlier ones: the value types skip names that are already functions, and the plug-ins are handed
 * the scriptEngine object that the host step installed. Logging is lowered for this thread around
 * the last two steps only. A plug-in that throws is logged and the set-up goes on.
 */
#include "vornthreadenginesetup.h"

#include <QScriptEngine>

#include <climits>

#include "funcwrapper.h"
#include "vornbytearrayclass.h"
#include "vornconsole.h"
#include "vornconstructortable.h"
#include "vornextention.h"
#include "vornlog.h"
#include "vornpost.h"
#include "vornposthost.h"
#include "vornscriptwrappers.h"
#include "vornthreadcore.h"

namespace {

// The set-up's informational lines are written from this threshold on.
constexpr int kSetupLogAbove = 2;
constexpr int kSetupLogLevel = 2;

void logSetup(const VornThreadCore& thread, const QString& text)
{
    if (logThreshold() > kSetupLogAbove)
        thread.log(__FILE__, __LINE__, "init_eng", text, kSetupLogLevel);
}

} // namespace

QScriptEngine* VornThreadEngineSetup::init_eng(VornThreadCore& thread, QScriptEngine* engine, QObject* exceptionReceiver)
{
    if (!engine)
        return nullptr;
    engine->setObjectName(QStringLiteral("scriptEngine"));
    QScriptValue global = engine->globalObject();
    global.setProperty(QStringLiteral("globalThis"), global, FuncWrapper::s_const);
    // A direct connection runs the slot at once in the thread that raised the exception, even when
    // the receiver lives in another thread. The exception value belongs to this engine and must
    // not wait in another thread's event queue.
    if (exceptionReceiver)
        QObject::connect(engine, SIGNAL(signalHandlerException(QScriptValue)), exceptionReceiver,
                         SLOT(scriptException(QScriptValue)), Qt::DirectConnection);
    new VornByteArrayClass(engine);
    VornConstructorTable::installAll(engine, VornConstructorTable::Engines::Thread);
    installHostObjects(thread, engine);

    // Only this thread's informational lines are kept quiet; the other
    // threads of the process go on logging.
    const int threshold = setThreadLogThreshold(-2);
    // The earlier threshold is kept and put back after both steps, so this thread logs as before
    // once the set-up returns. An early return added between the two calls would leave the thread
    // quiet.
    installValueTypes(thread, engine);
    installPlugins(thread, engine);
    setThreadLogThreshold(threshold);
    return engine;
}

void VornThreadEngineSetup::installHostObjects(VornThreadCore& thread, QScriptEngine* engine)
{
    const auto installed = [&thread](const char* name) {
        logSetup(thread, tr("в scriptEngine размещен объект '%1'").arg(QLatin1String(name)));
    };
    logSetup(thread, tr("установка обязательных объектов в скриптовую машину"));
    VornScriptWrappers::installScriptEngineObject(engine);
    installed("scriptEngine");
    new VornConsole(engine);
    installed("console");
    // A thread may have no post, and a post may have no host. Either way the server object is then
    // built from the thread's own server, while the post object is installed even when the post is
    // null.
    VornPost* post = thread.owningPost();
    VornPostHost* host = post ? post->host() : nullptr;
    if (host)
        host->installServerObject(engine);
    else
        VornScriptWrappers::installServerObject(engine, thread.server);
    installed("server");
    VornScriptWrappers::installPostObject(engine, post);
    installed("post");
    VornExtention::registerGlobal(engine);
    installed("jsext");
}

void VornThreadEngineSetup::installValueTypes(VornThreadCore& thread, QScriptEngine* engine)
{
    const QScriptValue global = engine->globalObject();
    VornPost* post = thread.owningPost();
    if (!post)
        return;
    // The post installs into the engine that holds the name value: this one.
    for (const QString& name : thread.nativeCtorNames) {
        // A name that is already a function in this engine, such as one from the constructor
        // table, keeps its present definition.
        if (!global.property(name).isFunction())
            post->install(engine->toScriptValue(name), false);
    }
}

// The plug-in objects were taken in the server's thread before the worker
// started; each installs its constructors into this engine, in this thread.
void VornThreadEngineSetup::installPlugins(VornThreadCore& thread, QScriptEngine* engine)
{
    const QScriptValue scriptEngine = engine->globalObject().property(QStringLiteral("scriptEngine"));
    for (const auto& plugin : thread.plugins) {
        // An entry whose object pointer is null is passed over, so data() below yields a real
        // object.
        if (!plugin.second)
            continue;
        // With QtOwnership the wrapper never deletes the plug-in object: the engine may collect
        // the wrapper and the plug-in stays alive.
        QScriptValue wrapper = engine->newQObject(plugin.second.data(), QScriptEngine::QtOwnership);
        QScriptValue install = wrapper.property(QStringLiteral("install"));
        if (install.isFunction())
            install.call(wrapper, QScriptValueList{scriptEngine});
        // Checked for each plug-in, since an exception left standing would be taken for the next
        // one's failure. After clearing it the loop goes on with the remaining plug-ins.
        if (engine->hasUncaughtException()) {
            thread.log(__FILE__, __LINE__, "init_eng",
                       QStringLiteral("%1: %2").arg(plugin.first, engine->uncaughtException().toString()), -1);
            engine->clearExceptions();
        }
    }
}
