/*
 * Measures script calls by keeping a stack of those still running and, as each one ends, adding
 * its time to two tables, one keyed by function and one by the whole chain of callers. The engine
 * drives it through callbacks: functionEntry pushes a frame, the first positionChange for that
 * script settles the frame's name and line, and functionExit pops it and passes it to record. File
 * names are remembered by scriptLoad, with the running context as a fallback.
 */
#include "scriptprofileragent.h"

#include <QScriptContextInfo>
#include <QScriptEngine>

#include "vorntrace.h"

namespace {

const QChar kUnitSeparator(0x1F);

} // namespace

QString ProfilerFrame::key() const
{
    // The function's name is not part of the key, so functions of one script whose first
    // statements share a line also share an entry.
    return QString::number(scriptId) + kUnitSeparator + fileName + kUnitSeparator + QString::number(line);
}

ScriptProfilerAgent::ScriptProfilerAgent(QScriptEngine* engine)
    : QScriptEngineAgent(engine)
{
    QObject* owner = engine ? engine->parent() : nullptr;
    m_logPrefix = QStringLiteral("%1: ").arg(owner ? owner->objectName() : QStringLiteral("<script>"));
    m_clock.start();
    diagnostic(QString());
}

ScriptProfilerAgent::~ScriptProfilerAgent() = default;

// Written whatever the log threshold: a profiled post is being looked at.
void ScriptProfilerAgent::diagnostic(const QString& text) const
{
    VORN_TRACE.noquote() << m_logPrefix + text;
}

QString ScriptProfilerAgent::displayFileName(const QString& name)
{
    // The report leaves out file names that begin with the asterisk, so functions of unnamed
    // scripts are measured but not listed.
    if (name.isEmpty())
        return QStringLiteral("*");
    if (name.startsWith(QLatin1Char('?')))
        return QStringLiteral(" -=#######=-   %1   -=#######=- ").arg(name);
    return name;
}

QString ScriptProfilerAgent::currentFunctionName() const
{
    QScriptContext* context = engine() ? engine()->currentContext() : nullptr;
    if (!context)
        return QStringLiteral("??");
    const QScriptContextInfo info(context);
    if (!info.functionName().isEmpty())
        return info.functionName() + QStringLiteral("()");
    // Global code has no function name either, so it is told apart by having no calling context.
    if (!context->parentContext())
        return QStringLiteral("<global>");
    switch (info.functionType()) {
    case QScriptContextInfo::ScriptFunction:
        return QStringLiteral("anonymous()");
    case QScriptContextInfo::QtFunction:
        return QStringLiteral("<qtfunction>");
    case QScriptContextInfo::QtPropertyFunction:
        return QStringLiteral("<qtproperty>");
    case QScriptContextInfo::NativeFunction:
        return QStringLiteral("<native>");
    }
    return QStringLiteral("??");
}

void ScriptProfilerAgent::scriptLoad(qint64 id, const QString& program, const QString& fileName, int baseLineNumber)
{
    Q_UNUSED(program)
    Q_UNUSED(baseLineNumber)
    if (!fileName.isEmpty() && !fileName.startsWith(QLatin1Char('?')))
        diagnostic(fileName);
    m_scriptNames.insert(id, displayFileName(fileName));
}

void ScriptProfilerAgent::scriptUnload(qint64 id)
{
    m_scriptNames.remove(id);
}

void ScriptProfilerAgent::functionEntry(qint64 scriptId)
{
    // Native functions come with script id -1 and get no frame; functionExit skips them by the
    // same test, which keeps pushes and pops paired.
    if (scriptId < 0)
        return;
    ProfilerFrame frame;
    frame.scriptId = scriptId;
    frame.fileName = m_scriptNames.value(scriptId);
    QScriptContext* context = engine()->currentContext();
    const QScriptContextInfo info(context);
    if (frame.fileName.isEmpty())
        frame.fileName = displayFileName(info.fileName());
    frame.functionName = currentFunctionName();
    frame.line = qMax(0, info.functionStartLineNumber());
    frame.startNs = m_clock.nsecsElapsed();
    frame.firstPosition = true;
    m_callStack.push_back(frame);
}

void ScriptProfilerAgent::positionChange(qint64 scriptId, int lineNumber, int columnNumber)
{
    Q_UNUSED(columnNumber)
    for (auto it = m_callStack.rbegin(); it != m_callStack.rend(); ++it) {
        // The search runs from the innermost call outwards, and a frame is settled once, so later
        // statements leave its key unchanged.
        if (it->scriptId == scriptId && it->firstPosition) {
            it->functionName = currentFunctionName();
            it->firstPosition = false;
            it->line = qMax(0, lineNumber);
            return;
        }
    }
}

void ScriptProfilerAgent::functionExit(qint64 scriptId, const QScriptValue& returnValue)
{
    Q_UNUSED(returnValue)
    if (scriptId < 0)
        return;
    if (m_callStack.isEmpty()) {
        diagnostic(QStringLiteral("Something is very wrong with the call stack! scriptId: %1").arg(scriptId));
        return;
    }
    // Frames above the matching one are dropped unrecorded: with scripts 1, 2 and 3 on the stack,
    // an exit from 2 drops 3, records 2 and leaves 1.
    while (!m_callStack.isEmpty()) {
        const ProfilerFrame frame = m_callStack.takeLast();
        if (frame.scriptId == scriptId) {
            record(frame);
            return;
        }
        diagnostic(QStringLiteral("Discard profiler frame: %1 %2").arg(frame.fileName, frame.functionName));
    }
    diagnostic(QStringLiteral("Profiler frame not found for scriptId: %1").arg(scriptId));
}

// The frame is already off the stack, so the stack holds its callers.
void ScriptProfilerAgent::record(const ProfilerFrame& frame)
{
    // The time includes nested calls, so in recursion an inner call counts again in each outer
    // one.
    const qint64 elapsed = qMax<qint64>(0, m_clock.nsecsElapsed() - frame.startNs);
    const QString key = frame.key();
    auto function = m_functionStats.find(key);
    if (function == m_functionStats.end()) {
        ProfilerStat stat;
        stat.scriptId = frame.scriptId;
        stat.fileName = frame.fileName;
        stat.functionName = frame.functionName;
        stat.line = frame.line;
        function = m_functionStats.insert(key, stat);
    }
    ++function->calls;
    function->totalNs += elapsed;

    QStringList keys;
    QStringList names;
    const auto display = [](const ProfilerFrame& f) {
        return f.line > 0 ? QStringLiteral("%1:%2").arg(f.functionName).arg(f.line) : f.functionName;
    };
    for (const ProfilerFrame& caller : qAsConst(m_callStack)) {
        keys << caller.key();
        names << display(caller);
    }
    keys << key;
    names << display(frame);
    ProfilerStat& path = m_pathStats[keys.join(QLatin1Char('>'))];
    if (path.calls == 0)
        path.functionName = names.join(QLatin1Char('>'));
    ++path.calls;
    path.totalNs += elapsed;
}

QStringList ScriptProfilerAgent::activeKeys() const
{
    QStringList keys;
    for (const ProfilerFrame& frame : m_callStack)
        keys << frame.key();
    return keys;
}

void ScriptProfilerAgent::reset()
{
    // Calls running at this point leave no record, as their frames are gone. The clock runs on
    // because only differences are used.
    m_callStack.clear();
    m_pathStats.clear();
    m_functionStats.clear();
}
