/*
 * Builds the script object "console" and turns script values into text for the log. A log call
 * goes through consoleText(), which hands each argument that needs it to renderArgument(); that
 * puts the value into the property "$" of the console object and has the post evaluate a script
 * that reads it from there. The finished text goes to plog(), which finds the calling script's
 * position and passes both on. The text variants stop before plog() and return the string, and the
 * type queries answer directly from the engine's values.
 */
#include "vornconsole.h"

#include <QScriptContextInfo>

#include "funcwrapper.h"
#include "vornargumentrefusal.h"
#include "vornconsoleglobals.h"
#include "vornlog.h"
#include "vornscriptnatives.h"
#include "vornscriptobjects.h"
#include "vornscriptwrappers.h"
#include "vornvaluenesting.h"

namespace {

const char kRendererFile[] = "console_helper.js";
// At detail 1 the renderer leaves out members that are functions and keys containing a closing
// bracket; at detail 2 it lists them as "function name()" entries with the value 0.
constexpr int kLogDetail = 1;
constexpr int kTraceDetail = 2;
constexpr int kIndent = 2;
// Variant types up to the date-time are the engine's own values.
constexpr int kLastPlainVariantType = 16;

// %1 the detail level, %2 the indentation. The tree of an object is made of
// its own keys, sorted, and copied once through JSON, so the text shows what
// a script can reach of it; objects met again show as recursion.
const char kRenderer[] = R"JS((function () {
var J = %1, self = console, met = [];
function str(x) { return typeof jsext === 'object' ? jsext.stringify(x, 0, %2) : JSON.stringify(x, null, %2); }
function simple(n) { return !n || typeof n === 'string' || typeof n === 'number' || n instanceof Date; }
function conv(n) {
    if (self.isBA(n)) return str(n.qarray) + ' length=' + n.length;
    if (self.isVA(n)) { var s = str(n); return s.substring(1, s.length - 1); }
    if (simple(n)) return n;
    var o = {}, keys = Object.keys(n).sort();
    for (var i = 0; i < keys.length; ++i) {
        var p = keys[i], v = n[p];
        if (p === '$' || (J === 1 && typeof v === 'function')) continue;
        var close = p.indexOf(')');
        if (close >= 0) {
            if (J === 1) continue;
            var s = p.substring(0, close + 1);
            if (p.indexOf('function') !== 0) o['function ' + s] = 0;
            else if (s.indexOf(' ', 1) < 0) o[s] = 0;
            continue;
        }
        if (p.indexOf('property') === 0) continue;
        if (p.indexOf('function') === 0) { o[p] = 0; continue; }
        if (String(v).indexOf('function') === 0) { o['function ' + p + '()'] = 0; continue; }
        if (v === null) { o[p] = null; continue; }
        if (typeof v === 'object') {
            var t = typeof v.mapName === 'string' ? v.mapName : self.type(v);
            if (met.indexOf(v) >= 0) { o[p] = '|recursion object ' + t + '|'; continue; }
            if (typeof v.isBigInt === 'function') v = Number(String(v));
            met.push(v);
            o[p.indexOf(' ', 1) >= 0 ? p : p + ': ' + t] = self.fromVariant(simple(v) ? v : conv(v));
            continue;
        }
        o[p] = self.fromVariant(v);
    }
    return o;
}
try {
    var value = self.$;
    if (typeof value !== 'object') return value;
    var tree = JSON.parse(JSON.stringify(conv(value)));
    delete self.$;
    return str(tree);
} catch (e) { return String(e); }
})())JS";

// One row of the table in putMembers(): the name scripts use, the native behind it, and the
// argument count the function reports as its length.
struct ConsoleFunction
{
    const char* name;
    QScriptEngine::FunctionSignature function;
    int length;
};

// Formed once per detail level, not for every argument written.
const QString& renderer(int detail)
{
    // The first arg() fills %1, the second every %2, giving "J = 1" and "stringify(x, 0, 2)" for
    // the log. The script must therefore hold no other percent sign followed by a digit.
    static const QString log = QString::fromLatin1(kRenderer).arg(kLogDetail).arg(kIndent);
    static const QString trace = QString::fromLatin1(kRenderer).arg(kTraceDetail).arg(kIndent);
    return detail == kTraceDetail ? trace : log;
}

// An object that carries internal data is judged by that data, anything else by itself.
QScriptValue variantOf(const QScriptValue& value)
{
    return value.isObject() && value.data().isValid() ? value.data() : value;
}

bool everyArgument(QScriptContext* context, bool (*test)(const QScriptValue&))
{
    // No arguments means false, so console.isBA() does not claim a match for nothing.
    if (context->argumentCount() == 0)
        return false;
    for (int i = 0; i < context->argumentCount(); ++i) {
        if (!test(context->argument(i)))
            return false;
    }
    return true;
}

int detailOf(QScriptContext* context)
{
    // One native serves both "log" and "trace", so the detail comes from the name of the function
    // called: "_trace" contains "trace" and gives 2, "_log" gives 1. A new name in the table is
    // sorted by the same test.
    return context->callee().property(QStringLiteral("name")).toString().contains(QLatin1String("trace"))
               ? kTraceDetail
               : kLogDetail;
}

// A call without its one argument is refused as the engine refuses a slot
// called with too few; any other call as one with a wrong argument.
QScriptValue refuseSingleArgument(QScriptContext* context, const QString& expected)
{
    const VornArgumentRefusal refusal(context);
    return context->argumentCount() < 1 ? refusal.missing(expected) : refusal.wrongType(expected);
}

} // namespace

VornConsole::VornConsole(QScriptEngine* engine)
    : QObject(engine)
    , m_engine(engine)
{
    setObjectName(QStringLiteral("console"));
    install();
}

VornConsole::~VornConsole() = default;

void VornConsole::install()
{
    QScriptValue global = m_engine->globalObject();
    // When the engine already has a console, this object stays without a wrapper and installs
    // nothing.
    if (qobject_cast<VornConsole*>(global.property(QStringLiteral("console")).toQObject()))
        return;
    VornConsoleGlobals::install(m_engine);
    // The options keep child objects and deleteLater out of reach, so a script cannot delete the
    // console through its wrapper.
    m_wrapper = VornScriptWrappers::wrapWithMembers(m_engine, this,
                                                    QScriptEngine::ExcludeChildObjects | QScriptEngine::ExcludeDeleteLater,
                                                    [this](QScriptValue& wrapper) { putMembers(wrapper); });
    global.setProperty(QStringLiteral("console"), m_wrapper, FuncWrapper::s_hiddenConst);
}

void VornConsole::putMembers(QScriptValue& wrapper)
{
    const ConsoleFunction functions[] = {
        {"log", js_log, 0},
        {"_log", js_text, 0},
        {"trace", js_log, 0},
        {"_trace", js_text, 0},
        {"fromVariant", js_fromVariant, 1},
        {"type", js_type, 1},
        {"typeToName", js_typeToName, 1},
        {"nameToType", js_nameToType, 1},
        {"isBA", js_isBA, 1},
        {"isVA", js_isVA, 1},
        {"stack", VornScriptNatives::js_stack, 0},
        {"_debug", VornScriptNatives::js_debug, 0},
        {"position", VornScriptNatives::js_position, 0},
        {"position_stack", VornConsoleGlobals::js_pos, 1},
        {"line", VornScriptNatives::js_line, 0},
        {"file", VornScriptNatives::js_file, 0},
        {"file_line", VornScriptNatives::js_file_line, 0},
    };
    for (const ConsoleFunction& function : functions)
        FuncWrapper::createFunc(m_engine, wrapper, function.name, function.function, function.length, true);
    wrapper.setProperty(QStringLiteral("mapName"), QStringLiteral("Console"), FuncWrapper::s_hiddenConst);
    wrapper.setProperty(QStringLiteral("toString"), m_engine->newFunction(FuncWrapper::js_toString, 0),
                        FuncWrapper::s_hiddenConst);
}

// The renderer runs through the post's eval, which keeps the debugger's
// agent away from it; what it throws becomes the text and goes no further.
QString VornConsole::renderArgument(QScriptEngine* engine, QScriptValue& wrapper, const QScriptValue& value, int detail)
{
    // The renderer takes no parameters and reads its value from this property. It skips the key
    // "$" while walking an object, so logging the console itself does not follow the value back
    // into it.
    wrapper.setProperty(QStringLiteral("$"), value, QScriptValue::KeepExistingFlags);
    QVariant result;
    // Called by name, so the post's class need not be known here, and directly, so the result is
    // filled in when the call returns. If the parent has no such method, the result stays empty
    // and so does the text.
    QMetaObject::invokeMethod(engine->parent(), "eval", Qt::DirectConnection, Q_RETURN_ARG(QVariant, result),
                              Q_ARG(QString, renderer(detail)),
                              Q_ARG(QString, QLatin1String(kRendererFile)));
    const QString text = result.value<QScriptValue>().toString();
    // The type text reads the value's properties too.
    const QString type = VornScriptNatives::typeName(value);
    // This has to follow both texts, as reading properties for either can run script getters that
    // throw. An exception left behind would surface in the script that merely wanted to log.
    if (engine->hasUncaughtException())
        engine->clearExceptions();
    return type + QStringLiteral(": ") + text;
}

// Only a post's engine, while it runs a script, has texts: script threads'
// engines give none.
QString VornConsole::consoleText(QScriptContext* context, QScriptEngine* engine, int detail, bool head)
{
    // In the refused cases js_log() still calls plog(), with an empty text.
    if (!engine->isEvaluating() || !vornClassIs(engine->parent(), "VornPost"))
        return QString();
    QString text;
    if (head)
        text = QStringLiteral("console.%1()").arg(detail == kTraceDetail ? QStringLiteral("trace") : QStringLiteral("log"));
    // A call without arguments gives just the head, "console.log()", or nothing when no head is
    // wanted.
    if (context->argumentCount() == 0)
        return text;
    QScriptValue wrapper = engine->globalObject().property(QStringLiteral("console"));
    for (int i = 0; i < context->argumentCount(); ++i) {
        const QScriptValue arg = context->argument(i);
        text += QLatin1Char('\n');
        // These two have no properties to show and skip the renderer. A value over the nesting
        // limit skips it too, because the renderer calls itself for every level of objects.
        if (arg.isUndefined() || arg.isNull())
            text += arg.toString();
        else if (!VornValueNesting::withinLimit(arg))
            text += VornValueNesting::refusalText();
        else
            text += renderArgument(engine, wrapper, arg, detail);
    }
    // Emptied after the last argument, so the console does not keep a logged value alive.
    wrapper.setProperty(QStringLiteral("$"), engine->undefinedValue(), QScriptValue::KeepExistingFlags);
    return text;
}

QScriptValue VornConsole::js_log(QScriptContext* context, QScriptEngine* engine)
{
    plog(engine, consoleText(context, engine, detailOf(context), true), false);
    // Returning the object allows chains such as console.log(a).log(b).
    return context->thisObject();
}

QScriptValue VornConsole::js_text(QScriptContext* context, QScriptEngine* engine)
{
    // Without a head the text begins with the line break put before the first argument; trimming
    // removes it, together with other white space at both ends.
    return QScriptValue(consoleText(context, engine, detailOf(context), false).trimmed());
}

QScriptValue VornConsole::js_fromVariant(QScriptContext* context, QScriptEngine* engine)
{
    if (context->argumentCount() == 0)
        return engine->undefinedValue();
    // Here the refusal is thrown into the script, whereas consoleText() writes it as text and goes
    // on with the next argument.
    if (!VornValueNesting::withinLimit(context->argument(0)))
        return VornValueNesting::throwRefusal(context);
    return engine->toScriptValue(context->argument(0).toVariant());
}

// Without an argument it describes undefined, which is what argument(0) then gives.
QScriptValue VornConsole::js_type(QScriptContext* context, QScriptEngine* engine)
{
    Q_UNUSED(engine)
    return QScriptValue(VornScriptNatives::typeName(context->argument(0)));
}

QScriptValue VornConsole::js_typeToName(QScriptContext* context, QScriptEngine* engine)
{
    Q_UNUSED(engine)
    if (context->argumentCount() != 1 || !context->argument(0).isNumber())
        return refuseSingleArgument(context, tr("ожидается число"));
    // An unknown type number gives a null pointer, which becomes an empty string. A known one
    // gives its name: 10 is "QString".
    const char* name = QVariant::typeToName(context->argument(0).toInt32());
    return QScriptValue(name ? QString::fromLatin1(name) : QString());
}

QScriptValue VornConsole::js_nameToType(QScriptContext* context, QScriptEngine* engine)
{
    Q_UNUSED(engine)
    if (context->argumentCount() != 1 || !context->argument(0).isString())
        return refuseSingleArgument(context, tr("ожидается строка"));
    // The reverse of js_typeToName(): "QString" gives 10, and a name Qt does not know gives 0. The
    // temporary Latin-1 bytes live until the end of the statement, long enough for the lookup.
    return QScriptValue(int(QVariant::nameToType(context->argument(0).toString().toLatin1().constData())));
}

QScriptValue VornConsole::js_isBA(QScriptContext* context, QScriptEngine* engine)
{
    Q_UNUSED(engine)
    return QScriptValue(everyArgument(context, [](const QScriptValue& value) {
        // Looks through an object's internal data, unlike js_isVA(), which tests the value as it
        // is.
        return VornScriptNatives::variantTypeOf(variantOf(value)) == QMetaType::QByteArray;
    }));
}

QScriptValue VornConsole::js_isVA(QScriptContext* context, QScriptEngine* engine)
{
    Q_UNUSED(engine)
    return QScriptValue(everyArgument(context, [](const QScriptValue& value) {
        // Type 16 is still a plain value and gives false; 17 and above give true.
        return VornScriptNatives::variantTypeOf(value) > kLastPlainVariantType;
    }));
}

void VornConsole::plog(QScriptEngine* engine, const QString& text, bool error)
{
    const int level = error ? -1 : 0;
    // With no script running there is no script position to report, so the message carries the
    // place of this call instead.
    if (!engine->isEvaluating()) {
        logMsg(engine->parent(), __FILE__, __LINE__, "plog", text, level, true);
        return;
    }
    int line = -1;
    const QStringList site = FuncWrapper::infoDebugJs(engine->currentContext(), engine, line);
    const QString function = line == 0 ? site.value(0) : site.value(1);
    logMsg(engine->parent(), site.value(0).toUtf8().constData(), line, function.toUtf8().constData(), text, level, true);
}
