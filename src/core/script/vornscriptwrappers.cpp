/*
 * Wraps the script engine, the server and the post as script objects and hangs each on the
 * engine's global object. The three install functions differ in wrap options, name and members;
 * they go through wrap, which adds the name and toString, and then wrapWithMembers, which joins
 * the members to the QObject. Members arrive as callbacks that run at once, while the wrapper is
 * still a plain object. An install function sets its global only after the wrapper is complete, so
 * scripts see the finished object. The wrapped objects stay owned by the C++ side.
 */
#include "vornscriptwrappers.h"

#include "funcwrapper.h"
#include "vornnestingguard.h"
#include "vornscriptnatives.h"
#include "vornthreadengine.h"

namespace {

// The engine parameter is needed only for the signature that qScriptRegisterMetaType expects.
QScriptValue errorKindToScript(QScriptEngine* engine, const QScriptContext::Error& kind)
{
    Q_UNUSED(engine)
    return QScriptValue(int(kind));
}

void errorKindFromScript(const QScriptValue& value, QScriptContext::Error& kind)
{
    kind = QScriptContext::Error(value.toInt32());
}

void addCallSiteFunctions(QScriptEngine* engine, QScriptValue& target)
{
    FuncWrapper::createFunc(engine, target, "stack", VornScriptNatives::js_stack, 0);
    FuncWrapper::createFunc(engine, target, "_debug", VornScriptNatives::js_debug, 0);
    FuncWrapper::createFunc(engine, target, "position", VornScriptNatives::js_position, 0);
}

} // namespace

// A null object returns before the members callback runs, so its value carries no members. For a
// real object the callback must be callable, since it is invoked without a test.
QScriptValue VornScriptWrappers::wrapWithMembers(QScriptEngine* engine, QObject* object,
                                                 QScriptEngine::QObjectWrapOptions options, const Members& members)
{
    // This first wrapper is a probe: it supplies the result for a null object and the prototype
    // that the engine gives such a wrapper, and is then dropped.
    QScriptValue wrapper = engine->newQObject(object, QScriptEngine::QtOwnership, options);
    if (!object)
        return wrapper;
    // Each member put on a QObject's wrapper walks its class's methods
    // several times; put on a plain object that then takes the QObject in,
    // it is a plain put. The members, their order and the prototype are
    // those of the wrapper.
    const QScriptValue prototype = wrapper.prototype();
    wrapper = engine->newObject();
    members(wrapper);
    engine->newQObject(wrapper, object, QScriptEngine::QtOwnership, options);
    // Turning a plain object into a QObject wrapper leaves its prototype as it was, so the one
    // saved from the probe has to be put back.
    wrapper.setPrototype(prototype);
    // Runs last, when both the members and the QObject are in place.
    VornNestingGuard::guardMethods(engine, wrapper);
    return wrapper;
}

QScriptValue VornScriptWrappers::wrap(QScriptEngine* engine, QObject* object, QScriptEngine::QObjectWrapOptions options,
                                      const QString& mapName, const Members& members)
{
    // Capturing by reference is sound because wrapWithMembers calls the lambda before it returns
    // and does not keep it.
    return wrapWithMembers(engine, object, options, [engine, &mapName, &members](QScriptValue& wrapper) {
        wrapper.setProperty(QStringLiteral("mapName"), mapName, FuncWrapper::s_hiddenConst);
        wrapper.setProperty(QStringLiteral("toString"), engine->newFunction(FuncWrapper::js_toString, 0), FuncWrapper::s_hiddenConst);
        // The caller's members come after mapName and toString, so the common two are already
        // there when its callback runs.
        members(wrapper);
    });
}

QScriptValue VornScriptWrappers::installScriptEngineObject(QScriptEngine* engine)
{
    const QScriptValue wrapper = wrap(engine, engine, QScriptEngine::ExcludeChildObjects | QScriptEngine::ExcludeDeleteLater,
                                      QStringLiteral("ScriptEngine"), [engine](QScriptValue& members) {
                                          members.setProperty(QStringLiteral("loaded"), engine->newObject(),
                                                              FuncWrapper::s_hiddenConst);
                                          addCallSiteFunctions(engine, members);
                                          FuncWrapper::createFunc(engine, members, "threadId",
                                                                  VornScriptNatives::js_threadId, 0);
                                      });
    // The global object becomes a property of itself here, which is what makes globalThis resolve.
    QScriptValue global = engine->globalObject();
    global.setProperty(QStringLiteral("globalThis"), global, FuncWrapper::s_const);
    global.setProperty(QStringLiteral("scriptEngine"), wrapper, FuncWrapper::s_const);
    return wrapper;
}

QScriptValue VornScriptWrappers::installServerObject(QScriptEngine* engine, QObject* server, const Members& more)
{
    const QScriptValue wrapper = wrap(engine, server, QScriptEngine::ExcludeChildObjects, QStringLiteral("Server"),
                                      [engine, &more](QScriptValue& members) {
                                          VornScriptNatives::installPathFunctions(engine, members);
                                          VornThreadEngine::installSingleShotFunctions(engine, members);
                                          FuncWrapper::createFunc(engine, members, "createLnk",
                                                                  VornScriptNatives::js_createLnk, 6);
                                          // An empty std::function throws when called, so the
                                          // default argument has to be tested first.
                                          if (more)
                                              more(members);
                                      });
    engine->globalObject().setProperty(QStringLiteral("server"), wrapper, FuncWrapper::s_const);
    return wrapper;
}

QScriptValue VornScriptWrappers::installPostObject(QScriptEngine* engine, QObject* post, const Members& more)
{
    // post.throwScript takes the error kind as a number.
    qScriptRegisterMetaType<QScriptContext::Error>(engine, errorKindToScript, errorKindFromScript);
    // The name is built once, at install time: a post named "mail" gives Post('mail'), and a later
    // change of objectName does not reach it. Without a post the name would be Post(''), but then
    // no wrapper is built to carry it.
    const QScriptValue wrapper = wrap(engine, post, QScriptEngine::ExcludeChildObjects | QScriptEngine::ExcludeDeleteLater,
                                      QStringLiteral("Post('%1')").arg(post ? post->objectName() : QString()),
                                      [engine, &more](QScriptValue& members) {
                                          addCallSiteFunctions(engine, members);
                                          if (more)
                                              more(members);
                                      });
    engine->globalObject().setProperty(QStringLiteral("post"), wrapper, FuncWrapper::s_const);
    return wrapper;
}
