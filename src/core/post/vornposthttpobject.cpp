#include "vornposthttpobject.h"

#include <QScriptEngine>

#include "funcwrapper.h"
#include "vornhttpconnection.h"

namespace {

const QScriptEngine::QObjectWrapOptions kWrapOptions =
    QScriptEngine::ExcludeChildObjects | QScriptEngine::ExcludeDeleteLater;

QScriptValue httpToString(QScriptContext* context, QScriptEngine*)
{
    return context->thisObject().property(QStringLiteral("mapName"));
}

// As the engine's own methods do: the connection the function is called on,
// else (called detached or on another object) the one it was read from;
// null once that is deleted. The usual call on `http` needs no look at the
// function's own data.
VornHttpConnection* answering(QScriptContext* context)
{
    if (auto* self = qobject_cast<VornHttpConnection*>(context->thisObject().toQObject()))
        return self;
    return qobject_cast<VornHttpConnection*>(context->callee().data().toQObject());
}

QScriptValue deletedConnection(QScriptContext* context)
{
    return context->throwError(QStringLiteral("cannot call function of deleted QObject"));
}

// Arguments the quick form does not take go to the connection's own method,
// which converts them, or throws, as it always has.
QScriptValue callOwnMethod(QScriptContext* context, QScriptEngine* engine, VornHttpConnection* http,
                           const char* name)
{
    QScriptValue own = engine->newQObject(http, QScriptEngine::QtOwnership, kWrapOptions)
                                 .property(QLatin1String(name));
    return own.call(context->thisObject(), context->argumentsObject());
}

QScriptValue respJSON(QScriptContext* context, QScriptEngine* engine)
{
    VornHttpConnection* http = answering(context);
    if (!http)
        return deletedConnection(context);
    const int count = context->argumentCount();
    if (count > 3 || (count == 3 && !context->argument(2).isNumber()))
        return callOwnMethod(context, engine, http, "respJSON");
    http->respJSON(count > 0 ? context->argument(0) : QScriptValue(), count > 1 ? context->argument(1) : QScriptValue(),
                   count > 2 ? context->argument(2).toUInt32() : 0u);
    return engine->undefinedValue();
}

QScriptValue respPlainText(QScriptContext* context, QScriptEngine* engine)
{
    VornHttpConnection* http = answering(context);
    if (!http)
        return deletedConnection(context);
    if (context->argumentCount() != 1 || !context->argument(0).isString())
        return callOwnMethod(context, engine, http, "respPlainText");
    http->respPlainText(context->argument(0).toString());
    return engine->undefinedValue();
}

const struct
{
    const char* name;
    QScriptEngine::FunctionSignature function;
} kNativeMethods[] = {
    {"respJSON", respJSON},
    {"respPlainText", respPlainText},
};

}  // namespace

QScriptValue VornPostHttpObject::wrap(QScriptEngine* engine, VornHttpConnection* http)
{
    if (m_engine != engine)
        prepare(engine, http);
    if (http->scriptBinding().isEmpty() || http->scriptBinding().first().engine() != engine)
        http->setScriptBinding(boundMethods(engine, http));
    const QVector<QScriptValue>& methods = http->scriptBinding();
    // A plain object given the prototype and then the connection: the same
    // wrapper the engine makes, without its look for the prototype by the
    // class's type name.
    QScriptValue wrapper = engine->newObject();
    wrapper.setPrototype(m_prototype);
    engine->newQObject(wrapper, http, QScriptEngine::QtOwnership, kWrapOptions);
    // Set as a script assignment would set them: a script may still replace
    // them, for its own request.
    for (int i = 0; i < m_methodNames.size(); ++i) {
        if (m_unnamed[i])
            continue;
        wrapper.setProperty(m_methodNames.at(i), methods.at(i));
    }
    return wrapper;
}

// Each put costs the wrapper a look through the connection's properties: a
// method the handler's text never names keeps the engine's own, which does
// the same, only slower (a name built at run time, or a call from another
// file, finds it too).
void VornPostHttpObject::noteHandlerText(const QString& text)
{
    static_assert(std::size(kNativeMethods) == std::tuple_size<decltype(m_unnamed)>::value,
                  "one flag per native method");
    for (size_t i = 0; i < m_unnamed.size(); ++i)
        m_unnamed[i] = !text.contains(QLatin1String(kNativeMethods[i].name));
}

void VornPostHttpObject::prepare(QScriptEngine* engine, VornHttpConnection* http)
{
    QScriptValue prototype = engine->newObject();
    // Behind it the prototype every QObject wrapper of the engine has.
    prototype.setPrototype(engine->newQObject(http).prototype());
    prototype.setProperty(QStringLiteral("mapName"), QStringLiteral("Http"), FuncWrapper::s_hiddenConst);
    prototype.setProperty(QStringLiteral("toString"), engine->newFunction(httpToString), FuncWrapper::s_hiddenConst);
    engine->setDefaultPrototype(qMetaTypeId<VornHttpConnection*>(), prototype);
    m_prototype = prototype;
    m_methodNames.clear();
    for (const auto& method : kNativeMethods)
        m_methodNames.append(engine->toStringHandle(QLatin1String(method.name)));
    m_engine = engine;
}

// Each function knows its connection, as the engine's own methods do, and
// looks like one: named after the method, no prototype, length 0.
QVector<QScriptValue> VornPostHttpObject::boundMethods(QScriptEngine* engine, VornHttpConnection* http) const
{
    const QScriptValue connection = engine->newQObject(http, QScriptEngine::QtOwnership, kWrapOptions);
    QVector<QScriptValue> methods;
    methods.reserve(m_methodNames.size());
    for (const auto& method : kNativeMethods) {
        QScriptValue function = engine->newFunction(method.function, QScriptValue(), 0);
        function.setProperty(QStringLiteral("name"), QLatin1String(method.name), FuncWrapper::s_hiddenConst);
        function.setData(connection);
        methods.append(function);
    }
    return methods;
}
