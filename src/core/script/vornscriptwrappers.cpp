#include "vornscriptwrappers.h"

#include "funcwrapper.h"
#include "vornscriptnatives.h"
#include "vornthreadengine.h"

namespace {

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

QScriptValue VornScriptWrappers::wrap(QScriptEngine* engine, QObject* object, QScriptEngine::QObjectWrapOptions options,
                                      const QString& mapName)
{
    QScriptValue wrapper = engine->newQObject(object, QScriptEngine::QtOwnership, options);
    wrapper.setProperty(QStringLiteral("mapName"), mapName, FuncWrapper::s_hiddenConst);
    wrapper.setProperty(QStringLiteral("toString"), engine->newFunction(js_toString, 0), FuncWrapper::s_hiddenConst);
    return wrapper;
}

QScriptValue VornScriptWrappers::installScriptEngineObject(QScriptEngine* engine)
{
    QScriptValue wrapper = wrap(engine, engine, QScriptEngine::ExcludeChildObjects | QScriptEngine::ExcludeDeleteLater,
                                QStringLiteral("ScriptEngine"));
    wrapper.setProperty(QStringLiteral("loaded"), engine->newObject(), FuncWrapper::s_hiddenConst);
    addCallSiteFunctions(engine, wrapper);
    FuncWrapper::createFunc(engine, wrapper, "threadId", VornScriptNatives::js_threadId, 0);
    QScriptValue global = engine->globalObject();
    global.setProperty(QStringLiteral("globalThis"), global, FuncWrapper::s_const);
    global.setProperty(QStringLiteral("scriptEngine"), wrapper, FuncWrapper::s_const);
    return wrapper;
}

QScriptValue VornScriptWrappers::installServerObject(QScriptEngine* engine, QObject* server)
{
    QScriptValue wrapper = wrap(engine, server, QScriptEngine::ExcludeChildObjects, QStringLiteral("Server"));
    VornScriptNatives::installPathFunctions(engine, wrapper);
    VornThreadEngine::installSingleShotFunctions(engine, wrapper);
    FuncWrapper::createFunc(engine, wrapper, "createLnk", VornScriptNatives::js_createLnk, 6);
    engine->globalObject().setProperty(QStringLiteral("server"), wrapper, FuncWrapper::s_const);
    return wrapper;
}

QScriptValue VornScriptWrappers::installPostObject(QScriptEngine* engine, QObject* post)
{
    // post.throwScript takes the error kind as a number.
    qScriptRegisterMetaType<QScriptContext::Error>(engine, errorKindToScript, errorKindFromScript);
    QScriptValue wrapper = wrap(engine, post, QScriptEngine::ExcludeChildObjects | QScriptEngine::ExcludeDeleteLater,
                                QStringLiteral("Post('%1')").arg(post ? post->objectName() : QString()));
    addCallSiteFunctions(engine, wrapper);
    engine->globalObject().setProperty(QStringLiteral("post"), wrapper, FuncWrapper::s_const);
    return wrapper;
}

QScriptValue VornScriptWrappers::js_toString(QScriptContext* context, QScriptEngine* engine)
{
    Q_UNUSED(engine)
    return context->thisObject().property(QStringLiteral("mapName"));
}
