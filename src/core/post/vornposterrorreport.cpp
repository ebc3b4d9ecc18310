/*
 * Turns script errors into log lines, dialogs and the text of a signal that the caller raises.
 * hasUncaughtException reads the pending exception, logs and clears it, and may schedule the
 * server's deletion. signalHandlerException does the lighter job for signal handlers. Both restart
 * the same timer, so a full report also holds back the signal text of a handler exception that
 * follows within the spacing.
 */
#include "vornposterrorreport.h"

#include <QScriptEngine>

#include "vornlog.h"
#include "vornpostcontext.h"
#include "vornposthost.h"
#include "vornpostscriptlog.h"
#include "vornstatus.h"
#include "vornxmlextendableobject.h"

namespace {

// Signal-handler exceptions closer together than this raise one _exception.
constexpr qint64 kExceptionSpacingMs = 111;
// The backtrace joins an exception report from this level on.
constexpr int kBacktraceLevel = 4;

// Numbers the frames from 0, innermost first: frames a and b become the lines [0 - a] and [1 - b]
// between two rows of dashes.
QString backtraceBlock(const QStringList& backtrace)
{
    QStringList frames;
    for (int i = 0; i < backtrace.size(); ++i)
        frames << QStringLiteral("%1 - %2").arg(i).arg(backtrace.at(i));
    const QString dashes = QStringLiteral("----------------------backtrace-------------------");
    return QStringLiteral("\n%1\n[%2]\n%1").arg(dashes, frames.join(QStringLiteral("]\n[")));
}

} // namespace

VornPostErrorReport::VornPostErrorReport(const VornPostContext& context, const VornPostScriptLog& scriptLog)
    : m_context(context)
    , m_scriptLog(scriptLog)
{
    m_lastException.start();
}

QString VornPostErrorReport::position(const QStringList& backtrace, const QString& fileName, int line)
{
    if (!backtrace.isEmpty()) {
        const QString& first = backtrace.first();
        // For "f()@main.js:12" the last @ is at 3, so cut is 4 and the tail "main.js:12". For "f()
        // at main.js:12" there is no @, so cut is 0 and the search for " at " finds 3, giving 7
        // and the same tail.
        int cut = first.lastIndexOf(QLatin1Char('@')) + 1;
        if (cut == 0) {
            const int at = first.lastIndexOf(QLatin1String(" at "));
            cut = at < 0 ? -1 : at + 4;
        }
        const QString tail = cut < 0 ? QString() : first.mid(cut);
        if (tail.contains(QLatin1Char(':')))
            return tail;
    }
    return QStringLiteral("%1:%2").arg(fileName).arg(line);
}

VornPostErrorReport::Outcome VornPostErrorReport::hasUncaughtException(const QString& fileName,
                                                                       const QScriptValue& result, int status)
{
    QScriptEngine* engine = m_context.engineOf(result);
    if (!engine)
        return {QScriptValue(false), std::nullopt};
    // Backtrace, line and text must be read before clearExceptions() below, which drops them from
    // the engine.
    const QStringList backtrace = engine->uncaughtExceptionBacktrace();
    const QString where = position(backtrace, fileName, engine->uncaughtExceptionLineNumber());
    const QString text = engine->uncaughtException().toString();
    const QString block = logPasses(kBacktraceLevel) ? backtraceBlock(backtrace) : QString();
    VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__,
              tr("ошибка при выполнении скрипта %1%2%3").arg(where, QStringLiteral("\n\t") + text, block), LogFailure);
    engine->clearExceptions();

    // A start or stop script that fails is shown at the desk. Only a failing
    // stop script ends the host: a post whose start-up failed still runs,
    // uninitialised, and the other posts go on being served.
    VornPostHost* host = m_context.host();
    if (status != VornStatus::Initialized && host) {
        if (host->isGuiApp())
            host->dialogCritical(QStringLiteral("%1\n\n%2").arg(m_context.defDirs, where + QStringLiteral("\n\n") + text),
                                 m_context.object.objectName());
        // deleteLater() leaves the deletion to the event loop, so the caller still gets its
        // outcome. A non-null host implies that the server pointer is set.
        if (status == VornStatus::StopBegun || status == VornStatus::Stopping)
            m_context.server->deleteLater();
    }
    m_lastException.start();
    return {result, where + QStringLiteral(": ") + text};
}

QScriptValue VornPostErrorReport::throwScript(const QScriptValue& var, QScriptContext::Error kind)
{
    return m_context.throwScript(var, kind);
}

QScriptValue VornPostErrorReport::throwScript(const QScriptValue& var, bool logStack)
{
    QScriptEngine* engine = m_context.engineOf(var);
    if (!engine)
        return QScriptValue(false);
    if (logStack)
        VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__,
                  QStringLiteral("stack:\n  ") + engine->currentContext()->backtrace().join(QStringLiteral("\n  ")), LogFailure);
    // The enumerator selects the overload that takes an error kind; a bool here would call this
    // method again without end.
    return throwScript(var, QScriptContext::SyntaxError);
}

std::optional<QString> VornPostErrorReport::signalHandlerException(QScriptEngine* engine, const QScriptValue& exception)
{
    const QString text = exception.toString();
    m_scriptLog.logJs(engine, text, -1);
    engine->clearExceptions();
    // A dropped exception does not restart the timer. After one raised at 0 ms, one at 100 ms is
    // logged but raises nothing, and one at 200 ms is raised, since 200 is above 111.
    if (m_lastException.elapsed() <= kExceptionSpacingMs)
        return std::nullopt;
    m_lastException.start();
    return text;
}
