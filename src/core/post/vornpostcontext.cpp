/*
 * Throws script errors by way of engineOf, which prefers the value's own engine; a string or
 * number made without one falls to the post's.
 */
#include "vornpostcontext.h"

#include <QScriptEngine>

#include "funcwrapper.h"

QScriptEngine* VornPostContext::engineOf(const QScriptValue& value) const
{
    return value.engine() ? value.engine() : engine.data();
}

QScriptValue VornPostContext::throwScript(const QScriptValue& var, QScriptContext::Error kind) const
{
    QScriptEngine* target = engineOf(var);
    if (!target)
        return QScriptValue(false);
    return FuncWrapper::throwScript(target->currentContext(), var.toString(), kind);
}
