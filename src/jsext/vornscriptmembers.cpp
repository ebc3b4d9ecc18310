#include "vornscriptmembers.h"

#include "funcwrapper.h"

QScriptValue VornScriptMembers::hideMethod(QScriptEngine* engine, QScriptValue& wrapper, const char* name,
                                           QScriptEngine::FunctionSignature function, int length)
{
    QScriptValue func = engine->newFunction(function, length);
    func.setProperty(QStringLiteral("name"), QString::fromLatin1(name), FuncWrapper::s_hiddenConst);
    func.setProperty(QStringLiteral("length"), length, FuncWrapper::s_hiddenConst);
    wrapper.setProperty(QString::fromLatin1(name), func);
    return func;
}
