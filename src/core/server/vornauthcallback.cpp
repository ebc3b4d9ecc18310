/*
 * Keeps one script function that answers account checks and calls it on request. Scripts enter
 * through js_authSystem, which either registers a function with the server or, given two strings,
 * returns what the server's authOS answers. ask makes the call into the script and converts the
 * result to a QVariant.
 */
#include "vornauthcallback.h"

#include <QScriptContext>

#include "funcwrapper.h"
#include "vornlog.h"
#include "vornserver.h"
#include "vornvaluenesting.h"

namespace {

const char kUsage[] = "authSystem(user, pass)  or  authSystem(ctx, func)";

} // namespace

void VornAuthCallback::set(const QScriptValue& thisObject, const QScriptValue& function, QScriptEngine* engine)
{
    // A new registration replaces the earlier one, whichever engine that came from.
    m_this = thisObject;
    m_function = function;
    m_engine = engine;
}

void VornAuthCallback::clear()
{
    m_this = QScriptValue();
    m_function = QScriptValue();
    m_engine = nullptr;
}

void VornAuthCallback::forgetPost(QObject* post)
{
    // The engine's parent is taken as the post that owns it. If the engine is already destroyed,
    // the QPointer is null and registered() is false without this call.
    if (m_engine && m_engine->parent() == post)
        clear();
}

QVariant VornAuthCallback::ask(const QString& user, const QString& password)
{
    if (!registered())
        return QVariant();
    const QScriptValue answer = m_function.call(m_this, QScriptValueList{user, password});
    // An answer too deep to convert lets no one in; the post that gave it is
    // told in the log.
    if (!VornValueNesting::withinLimit(answer)) {
        VLOG_FROM(m_engine->parent(), __FILE__, __FUNCTION__,
                  QStringLiteral("authSystem(user, pass): ") + VornValueNesting::refusalText(), LogError);
        // A plain false rather than an invalid value, which is what ask returns when no callback
        // is registered.
        return QVariant(false);
    }
    return answer.toVariant();
}

QScriptValue VornAuthCallback::js_authSystem(QScriptContext* context, QScriptEngine* engine)
{
    const QString usage = tr("использовать как %1").arg(QLatin1String(kUsage));
    if (context->argumentCount() == 0)
        return FuncWrapper::throwScript(context, usage, QScriptContext::TypeError);
    // A static function has no server of its own, so it is found through the global object of the
    // calling engine.
    auto* server = qobject_cast<VornServer*>(engine->globalObject().property(QStringLiteral("server")).toQObject());
    if (!server)
        return FuncWrapper::throwScript(context, tr("не найден %1").arg(QStringLiteral("server")),
                                        QScriptContext::TypeError);
    const QScriptValue first = context->argument(0);
    const QScriptValue second = context->argument(1);
    // One function in either place is enough. authSystem(ctx, f) calls f with ctx as this;
    // authSystem(f) uses the global post, and because a function is an object too, it has to be
    // ruled out as the context. Of two functions the second is registered.
    if (first.isFunction() || second.isFunction()) {
        const QScriptValue thisObject = first.isObject() && !first.isFunction()
            ? first
            : engine->globalObject().property(QStringLiteral("post"));
        server->registerAuthCallback(thisObject, second.isFunction() ? second : first, engine);
        return QScriptValue(true);
    }
    if (first.isString() && second.isString())
        return engine->toScriptValue(server->authOS(first.toString(), second.toString()));
    return FuncWrapper::throwScript(context, usage, QScriptContext::TypeError);
}
