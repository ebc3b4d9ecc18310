/*
 * Publishes C++ objects to a script engine as the globals scriptEngine, server and post, and turns
 * the menu calls of post into signals. Each install method sends its object through wrap, which
 * gives the wrapper its mapName and a toString that reads it, then hangs native functions on it
 * and sets the global. js_menu finds its VornPost as the parent of the engine and asks the server
 * global whether this is the GUI edition, so that global must be in place before a menu call can
 * emit.
 */
#include "vornscriptwrappers.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "funcwrapper.h"
#include "vornlog.h"
#include "vornpost.h"
#include "vornscriptnatives.h"
#include "vornserver.h"
#include "vornthreadengine.h"

namespace {

// menu_add, menu_clear and menu_sep differ from their sixth letter on.
constexpr int kMenuKindIndex = 5;

QString tr(const char* text)
{
    return QCoreApplication::translate("VornPost", text);
}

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

// The defaults mark a slot as empty, and scanMenuArguments fills a slot only while it still looks
// that way.
struct MenuArguments
{
    int index = -1;
    QString icoFile;
    QString text;
    QScriptValue func;
};

// Each argument fills the first still-empty slot of its type.
MenuArguments scanMenuArguments(QScriptContext* context)
{
    MenuArguments a;
    // For ("a.png", 4, "Open", f) the slots become icoFile "a.png", index 4, text "Open" and func
    // f: the number and the function may stand anywhere, but the icon must come before the text. A
    // negative number leaves the index slot open, so (-3, 2) ends with 2.
    for (int i = 0; i < context->argumentCount(); ++i) {
        const QScriptValue arg = context->argument(i);
        if (arg.isNumber() && a.index < 0)
            a.index = arg.toInt32();
        else if (arg.isString() && a.icoFile.isEmpty())
            a.icoFile = arg.toString();
        else if (arg.isString() && a.text.isEmpty())
            a.text = arg.toString();
        else if (arg.isFunction() && !a.func.isValid())
            a.func = arg;
    }
    return a;
}

// Without a server global toQObject gives null and the answer is false; so it is for a server
// whose gui property is missing.
bool guiEdition(QScriptEngine* engine)
{
    const QObject* server = engine->globalObject().property(QStringLiteral("server")).toQObject();
    return server && server->property("gui").toBool();
}

} // namespace

// QtOwnership keeps the engine from ever deleting the object, so the C++ side must do that.
// mapName is stored on each wrapper, which lets one js_toString serve them all.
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
    // The engine wraps itself here, so deleteLater is left out: a script could otherwise schedule
    // the deletion of the engine that is running it.
    QScriptValue wrapper = wrap(engine, engine, QScriptEngine::ExcludeChildObjects | QScriptEngine::ExcludeDeleteLater,
                                QStringLiteral("ScriptEngine"));
    wrapper.setProperty(QStringLiteral("loaded"), engine->newObject(), FuncWrapper::s_hiddenConst);
    addCallSiteFunctions(engine, wrapper);
    FuncWrapper::createFunc(engine, wrapper, "threadId", VornScriptNatives::js_threadId, 0);
    QScriptValue global = engine->globalObject();
    // Qt Script has no globalThis of its own, so the global object gets a property that points
    // back to itself.
    global.setProperty(QStringLiteral("globalThis"), global, FuncWrapper::s_const);
    global.setProperty(QStringLiteral("scriptEngine"), wrapper, FuncWrapper::s_const);
    return wrapper;
}

QScriptValue VornScriptWrappers::installServerObject(QScriptEngine* engine, QObject* server)
{
    QScriptValue wrapper = wrap(engine, server, QScriptEngine::ExcludeChildObjects, QStringLiteral("Server"));
    VornScriptNatives::installPathFunctions(engine, wrapper);
    VornThreadEngine::installSingleShotFunctions(engine, wrapper);
    for (const char* name : {"dialogCritical", "dialogInformation", "dialogMessage", "dialogQuestion", "dialogWarning"})
        FuncWrapper::createFunc(engine, wrapper, name, VornServer::js_dialog, 2);
    for (const char* name : {"trayCritical", "trayInformation", "trayMessage", "trayWarning"})
        FuncWrapper::createFunc(engine, wrapper, name, VornServer::js_trayMessage, 3);
    FuncWrapper::createFunc(engine, wrapper, "createLnk", VornScriptNatives::js_createLnk, 6);
    // guiEdition looks the server up under this very name; under another one js_menu would log and
    // emit nothing.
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
    FuncWrapper::createFunc(engine, wrapper, "menu_add", js_menu, 3);
    FuncWrapper::createFunc(engine, wrapper, "menu_clear", js_menu, 1);
    FuncWrapper::createFunc(engine, wrapper, "menu_sep", js_menu, 1);
    engine->globalObject().setProperty(QStringLiteral("post"), wrapper, FuncWrapper::s_const);
    return wrapper;
}

QScriptValue VornScriptWrappers::js_toString(QScriptContext* context, QScriptEngine* engine)
{
    Q_UNUSED(engine)
    return context->thisObject().property(QStringLiteral("mapName"));
}

// A missing post gives false, another edition only logs, and a bad name or argument throws a
// TypeError. After logging or emitting, the result is the this object, so that calls can be
// chained: post.menu_clear().menu_sep().
QScriptValue VornScriptWrappers::js_menu(QScriptContext* context, QScriptEngine* engine)
{
    if (!context || !engine)
        return QScriptValue(false);
    auto* post = qobject_cast<VornPost*>(engine->parent());
    if (!post)
        return QScriptValue(false);
    const QString name = context->argumentsObject().property(QStringLiteral("callee"))
                             .property(QStringLiteral("name")).toString();
    // Comes before the argument checks: outside the GUI edition a script with a wrong icon path
    // gets a log line and runs on instead of meeting an exception.
    if (!guiEdition(engine)) {
        logMsg(nullptr, __FILE__, __LINE__, "js_menu",
               tr("функция %1 доступна только в %2Gui").arg(name + QStringLiteral("()"), QStringLiteral("Vorn")), 0);
        return context->thisObject();
    }
    const QString unknown = QStringLiteral("unknown function %1()").arg(name);
    // at() needs a sixth letter to exist: "menu_" has five and is refused here.
    if (name.size() <= kMenuKindIndex)
        return FuncWrapper::throwScript(context, unknown, QScriptContext::TypeError);
    const MenuArguments a = scanMenuArguments(context);
    switch (name.at(kMenuKindIndex).toLatin1()) {
    case 'c':
        emit post->sig_menu_clear(post, a.index);
        return context->thisObject();
    case 's':
        emit post->sig_menu_sep(post, a.index);
        return context->thisObject();
    case 'a': {
        const auto refuse = [&](const char* argument, const QString& reason) {
            const QString text = tr("вызов функции: %1").arg(QStringLiteral("%1(icoFile, text, func);").arg(name))
                + QLatin1Char(' ') + tr("аргумент %1").arg(QLatin1String(argument)) + QStringLiteral(": ") + reason;
            return FuncWrapper::throwScript(context, text, QScriptContext::TypeError);
        };
        // An omitted icon leaves an empty path, which does not exist, so it is refused here as
        // well.
        if (!QFileInfo::exists(a.icoFile))
            return refuse("icoFile", tr("не найден"));
        if (a.text.isEmpty())
            return refuse("text", tr("не может быть пустым"));
        if (!a.func.isValid())
            return refuse("func", tr("не является функцией"));
        emit post->sig_menu_add(post, a.icoFile, a.text, a.func);
        return context->thisObject();
    }
    default:
        return FuncWrapper::throwScript(context, unknown, QScriptContext::TypeError);
    }
}
