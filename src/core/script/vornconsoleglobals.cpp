/*
 * Puts values on a script engine's global object that tell a script where it is running, plus an
 * assertion that throws with the place of the failing call. install() binds the native functions
 * to their names, and from then on the engine calls them when a script reads or calls such a name.
 * The position functions walk up from their own call context through parentContext(), so they keep
 * no state and depend on the call chain of that moment. A chain that ends too soon gives a
 * fallback value, not a script error.
 */
#include "vornconsoleglobals.h"

#include <QScriptContextInfo>

#include "funcwrapper.h"

namespace {

const QScriptValue::PropertyFlags kGetter = FuncWrapper::s_hiddenConst | QScriptValue::PropertyGetter;
const QScriptValue::PropertyFlags kSetter = FuncWrapper::s_hiddenConst | QScriptValue::PropertySetter;

// An accessor without a setter gives way to an assignment; this one keeps it.
QScriptValue ignoreAssignment(QScriptContext* context, QScriptEngine* engine)
{
    Q_UNUSED(context)
    return engine->undefinedValue();
}

// The two halves go in as separate calls on one key: with PropertyGetter or PropertySetter among
// the flags, setProperty fills in just that half of the accessor, so the second call leaves the
// getter in place.
void setGetter(QScriptEngine* engine, QScriptValue& global, const char* name, QScriptEngine::FunctionSignature getter)
{
    const QString key = QLatin1String(name);
    global.setProperty(key, engine->newFunction(getter), kGetter);
    global.setProperty(key, engine->newFunction(ignoreAssignment), kSetter);
}

// Moves `steps` contexts up; null when the chain ends first.
QScriptContext* climb(QScriptContext* context, int steps)
{
    for (int i = 0; i < steps && context; ++i)
        context = context->parentContext();
    return context;
}

// The context a position getter reads: the getter's own one, moved up by a
// numeric argument greater than 0.
QScriptContext* startContext(QScriptContext* context)
{
    // A plain property read passes no argument, so this is undefined and the getter's own context
    // stands. With 2 the start lies two contexts up, or is null when the chain is shorter, which
    // callers have to check.
    const QScriptValue steps = context->argument(0);
    return steps.isNumber() && steps.toInt32() > 0 ? climb(context, steps.toInt32()) : context;
}

} // namespace

void VornConsoleGlobals::install(QScriptEngine* engine)
{
    QScriptValue global = engine->globalObject();
    // VornScriptNatives::typeName returns this string when it is asked about the global object.
    global.setProperty(QStringLiteral("mapName"), QStringLiteral("globalThis"), FuncWrapper::s_hiddenConst);
    global.setProperty(QStringLiteral("toString"), engine->newFunction(FuncWrapper::js_toString, 0),
                       FuncWrapper::s_hiddenConst);
    FuncWrapper::createFunc(engine, global, "qAssert", js_qAssert, 0, true);
    setGetter(engine, global, "__ROOT__", js_root);
    setGetter(engine, global, "__JSID__", js_jsid);
    setGetter(engine, global, "__FILE__", js_file);
    setGetter(engine, global, "__LINE__", js_line);
    setGetter(engine, global, "__POS__", js_pos);
}

QScriptValue VornConsoleGlobals::js_root(QScriptContext* context, QScriptEngine* engine)
{
    Q_UNUSED(context)
    return engine->globalObject();
}

QScriptValue VornConsoleGlobals::js_jsid(QScriptContext* context, QScriptEngine* engine)
{
    Q_UNUSED(engine)
    QScriptContext* start = startContext(context);
    QScriptContext* caller = start ? start->parentContext() : nullptr;
    // scriptId() is a 64-bit integer, for which QScriptValue has no constructor of its own; the
    // cast to double settles which one is taken.
    return caller ? QScriptValue(double(QScriptContextInfo(caller).scriptId())) : QScriptValue(-1);
}

QScriptValue VornConsoleGlobals::js_file(QScriptContext* context, QScriptEngine* engine)
{
    Q_UNUSED(engine)
    QScriptContext* start = startContext(context);
    QScriptContext* caller = start ? start->parentContext() : nullptr;
    const QString file = caller ? QScriptContextInfo(caller).fileName() : QString();
    // The name is empty when there is no caller, and also when the calling code has no file name.
    return QScriptValue(file.isEmpty() ? QStringLiteral("unknown") : file);
}

QScriptValue VornConsoleGlobals::js_line(QScriptContext* context, QScriptEngine* engine)
{
    QScriptContext* start = startContext(context);
    if (!start)
        return QScriptValue(-1);
    int line = -1;
    FuncWrapper::infoDebugJs(start, engine, line);
    return QScriptValue(line);
}

// Counts differently from the other getters: 0 is a valid step here, and a number n climbs n + 1
// contexts. Called with 1, it starts two contexts up, asks for the line there and takes the file
// from the parent of that context.
QScriptValue VornConsoleGlobals::js_pos(QScriptContext* context, QScriptEngine* engine)
{
    const QScriptValue steps = context->argument(0);
    QScriptContext* start =
        steps.isNumber() && steps.toInt32() >= 0 ? climb(context, steps.toInt32() + 1) : context;
    if (!start)
        return QScriptValue(QStringLiteral("undefFile:-1"));
    QScriptContext* above = start->parentContext();
    const QString file = above ? QScriptContextInfo(above).fileName() : QString();
    int line = -1;
    FuncWrapper::infoDebugJs(start, engine, line);
    return QScriptValue(QStringLiteral("%1:%2").arg(file).arg(line));
}

QScriptValue VornConsoleGlobals::js_qAssert(QScriptContext* context, QScriptEngine* engine)
{
    Q_UNUSED(engine)
    const QScriptValue condition = context->argument(0);
    // The condition itself is returned, not true, so a call can stand inside a larger expression.
    if (condition.toBool())
        return condition;
    QScriptContext* caller = context->parentContext() ? context->parentContext() : context;
    const QScriptContextInfo info(caller);
    QString message = info.fileName().isEmpty()
                          ? QStringLiteral("<anonymous script, id=%1>").arg(info.scriptId())
                          : info.fileName();
    message += QStringLiteral(":%1: Assertion failed").arg(info.lineNumber());
    if (context->argumentCount() > 1) {
        message += QLatin1Char(':');
        for (int i = 1; i < context->argumentCount(); ++i)
            message += QLatin1Char(' ') + context->argument(i).toString();
    }
    QScriptValue error = context->throwError(QScriptContext::UnknownError, message);
    // The error is already thrown at this point, but a script catches this same object and so sees
    // the new name.
    error.setProperty(QStringLiteral("name"), QStringLiteral("AssertionError"), QScriptValue::KeepExistingFlags);
    return error;
}
