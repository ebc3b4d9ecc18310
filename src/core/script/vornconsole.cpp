#include "vornconsole.h"

#include "funcwrapper.h"
#include "vornlog.h"
#include "vornscriptnatives.h"
#include "vornscriptobjects.h"
#include "vornscriptwrappers.h"

namespace {

struct ConsoleFunction
{
    const char* name;
    int level;
};

// The console writers and the log level each writes at.
const ConsoleFunction kConsoleFunctions[] = {
    {"log", 0},
    {"trace", 0},
    {"debug", 2},
    {"warn", 0},
    {"error", -1},
};

constexpr int kJsonIndent = 2;

int levelOf(const QString& name)
{
    for (const ConsoleFunction& function : kConsoleFunctions) {
        if (name == QLatin1String(function.name))
            return function.level;
    }
    return 0;
}

QString renderValue(QScriptEngine* engine, const QScriptValue& value)
{
    if (!value.isObject() || value.isFunction())
        return value.toString();
    QScriptValue stringify = engine->globalObject().property(QStringLiteral("JSON")).property(QStringLiteral("stringify"));
    const QScriptValue text = stringify.call(QScriptValue(), QScriptValueList{value, QScriptValue::NullValue, kJsonIndent});
    if (engine->hasUncaughtException()) {
        engine->clearExceptions();
        return value.toString();
    }
    return text.toString();
}

} // namespace

VornConsole::VornConsole(QScriptEngine* engine)
    : QObject(engine)
    , m_engine(engine)
{
    setObjectName(QStringLiteral("console"));
    QScriptValue global = engine->globalObject();
    if (qobject_cast<VornConsole*>(global.property(QStringLiteral("console")).toQObject()))
        return;
    m_wrapper = engine->newQObject(this, QScriptEngine::QtOwnership,
                                   QScriptEngine::ExcludeChildObjects | QScriptEngine::ExcludeDeleteLater);
    for (const ConsoleFunction& function : kConsoleFunctions)
        FuncWrapper::createFunc(engine, m_wrapper, function.name, js_write, 0, true);
    VornScriptWrappers::addConsoleFunctions(engine, m_wrapper);
    global.setProperty(QStringLiteral("console"), m_wrapper, FuncWrapper::s_hiddenConst);
    m_wrapper.setProperty(QStringLiteral("mapName"), QStringLiteral("Console"), FuncWrapper::s_hiddenConst);
    m_wrapper.setProperty(QStringLiteral("toString"), engine->newFunction(VornScriptWrappers::js_toString, 0),
                          FuncWrapper::s_hiddenConst);
}

VornConsole::~VornConsole() = default;

QString VornConsole::consoleText(QScriptContext* context, QScriptEngine* engine, const QString& head)
{
    if (!engine->isEvaluating() || !vornClassIs(engine->parent(), "VornPost"))
        return QString();
    QString text = QStringLiteral("console.%1()").arg(head);
    for (int i = 0; i < context->argumentCount(); ++i) {
        const QScriptValue arg = context->argument(i);
        text += QLatin1Char('\n');
        if (arg.isUndefined() || arg.isNull())
            text += arg.toString();
        else
            text += VornScriptNatives::typeName(arg) + QStringLiteral(": ") + renderValue(engine, arg);
    }
    return text;
}

QScriptValue VornConsole::js_write(QScriptContext* context, QScriptEngine* engine)
{
    const QString name = context->callee().property(QStringLiteral("name")).toString();
    plog(engine, consoleText(context, engine, name), levelOf(name));
    return context->thisObject();
}

void VornConsole::plog(QScriptEngine* engine, const QString& text, int level)
{
    if (!engine->isEvaluating()) {
        VLOG_FROM(engine->parent(), __FILE__, "plog", text, level);
        return;
    }
    int line = -1;
    const QStringList site = FuncWrapper::infoDebugJs(engine->currentContext(), engine, line);
    const QString function = line == 0 ? site.value(0) : site.value(1);
    logMsg(engine->parent(), site.value(0).toUtf8().constData(), line, function.toUtf8().constData(), text, level, true);
}
