#include "vornscriptmembers.h"

#include <QScriptContext>

#include "funcwrapper.h"

namespace {

// The data of an object made by a script class, when it is a variant of
// bytes; else the value itself.
QScriptValue bytesOrValue(const QScriptValue& value)
{
    if (!value.isObject() || !value.scriptClass())
        return value;
    const QScriptValue data = value.data();
    return data.isVariant() && data.toVariant().userType() == QMetaType::QByteArray ? data : value;
}

// The method to call is the function's data; its exceptions stay pending
// for the caller.
QScriptValue callWithBytes(QScriptContext* context, QScriptEngine* engine)
{
    Q_UNUSED(engine)
    QScriptValueList arguments;
    const int count = context->argumentCount();
    arguments.reserve(count);
    for (int i = 0; i < count; ++i)
        arguments.append(i == 0 ? bytesOrValue(context->argument(0)) : context->argument(i));
    return context->callee().data().call(context->thisObject(), arguments);
}

} // namespace

QScriptValue VornScriptMembers::hideMethod(QScriptEngine* engine, QScriptValue& wrapper, const char* name,
                                           QScriptEngine::FunctionSignature function, int length)
{
    QScriptValue func = engine->newFunction(function, length);
    func.setProperty(QStringLiteral("name"), QString::fromLatin1(name), FuncWrapper::s_hiddenConst);
    func.setProperty(QStringLiteral("length"), length, FuncWrapper::s_hiddenConst);
    wrapper.setProperty(QString::fromLatin1(name), func);
    return func;
}

void VornScriptMembers::passBytesAsVariant(QScriptEngine* engine, QScriptValue& wrapper, const char* name)
{
    const QScriptValue method = wrapper.property(QString::fromLatin1(name));
    if (!method.isFunction())
        return;
    const int length = method.property(QStringLiteral("length")).toInt32();
    hideMethod(engine, wrapper, name, callWithBytes, length).setData(method);
}
