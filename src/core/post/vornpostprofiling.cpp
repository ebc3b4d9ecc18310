/*
 * Turns profiling of a post's engine on and off by installing or deleting an agent, and lays out
 * the agent's figures as framed text rows. Whether profiling is on is not stored here but read
 * from the engine's current agent. finalReport has to run while that agent is still installed; its
 * rows can then go to logReport after the agent is gone.
 */
#include "vornpostprofiling.h"

#include <QDateTime>
#include <QScriptEngine>

#include "scriptprofileragent.h"
#include "vornlog.h"
#include "vornpaths.h"
#include "vornpostcontext.h"
#include "vornprocess.h"
#include "vornprofilerreport.h"
#include "vornxmlextendableobject.h"

namespace {

constexpr int kRulerLength = 86;
constexpr int kDefaultSort = 3;
// The log keeps the table sorted by average time.
constexpr int kFinalReportSort = 2;

ScriptProfilerAgent* profilerOf(QScriptEngine* engine)
{
    // Null for an agent of another kind as well, which is how applyLevel knows to leave that one
    // alone when switching off.
    return engine ? dynamic_cast<ScriptProfilerAgent*>(engine->agent()) : nullptr;
}

} // namespace

VornPostProfiling::VornPostProfiling(const VornPostContext& context)
    : m_context(context)
{
}

qint8 VornPostProfiling::levelOf(const QString& attribute)
{
    // "200" becomes -56 as a signed byte and so 0, "257" keeps its low bits and gives 1, and text
    // that is no number gives 0.
    const qint8 level = qint8(attribute.trimmed().toInt() & 0xFF);
    return level < 0 ? 0 : level;
}

void VornPostProfiling::applyLevel(qint8 level)
{
    QScriptEngine* engine = m_context.engine.data();
    if (!engine)
        return;
    ScriptProfilerAgent* profiler = profilerOf(engine);
    if (level == 0) {
        if (!profiler)
            return;
        // Detached before it is deleted, so the engine does not hold an agent that is being
        // destroyed.
        engine->setAgent(nullptr);
        delete profiler;
        VLOG_FROM(&m_context.object, __FILE__, "profilingEnable", tr("Профилировщик: Выключен"), LogError);
        return;
    }
    // Going from one level above 0 to another keeps the running agent and the figures it has
    // gathered.
    if (profiler)
        return;
    VLOG_FROM(&m_context.object, __FILE__, "profilingEnable", tr("Профилировщик: Включен"), LogError);
    engine->setAgent(new ScriptProfilerAgent(engine));
}

QStringList VornPostProfiling::resultsList(int sortBy, bool full) const
{
    QScriptEngine* engine = m_context.engine.data();
    if (!engine)
        return {QStringLiteral("<no scriptEngine>")};
    ScriptProfilerAgent* profiler = profilerOf(engine);
    if (!profiler)
        return {QStringLiteral("<no profiler agent>")};
    const QString column = sortBy == 1 ? QStringLiteral(" CALLS count")
                                       : sortBy == 2 ? QStringLiteral("AVERAGE time") : QStringLiteral(" TOTAL  time");
    // Matches the heading chosen above: a sortBy of 7 is headed as total time and sorted as 3.
    if (sortBy != 1 && sortBy != 2)
        sortBy = kDefaultSort;
    const QString ruler(kRulerLength, QLatin1Char('~'));
    const QDateTime now = QDateTime::currentDateTime();
    QStringList rows{QStringLiteral("%1  %2").arg(ruler, now.toString(QStringLiteral("yyyy-MM-dd"))),
                     QStringLiteral("~~ (sorted by %1) ~~ profiling information from the '%2' directory")
                         .arg(column, relativeDirPath(m_context.object.getPostDir(), VornProcess::installRoot())),
                     QStringLiteral("%1 %2").arg(ruler, now.toString(QStringLiteral("hh:mm:ss.zzz")))};
    rows << VornProfilerReport::reportRows(*profiler, full, sortBy);
    rows << ruler;
    // A report a script asks for leaves the figures to the next one.
    if (!engine->isEvaluating())
        profiler->reset();
    return rows;
}

QStringList VornPostProfiling::finalReport() const
{
    QScriptEngine* engine = m_context.engine.data();
    // Gives an empty list here, where resultsList would give a "<no ...>" row, so that the log
    // gets no placeholder.
    if (m_context.profilingLevel == 0 || !engine || !engine->agent())
        return QStringList();
    return resultsList(kFinalReportSort, false);
}

void VornPostProfiling::logReport(const QStringList& rows) const
{
    // An empty list writes nothing, so the result of finalReport needs no check before it is
    // passed on.
    for (const QString& row : rows)
        logMsg(&m_context.object, __FILE__, __LINE__, "deleteJSengine", row, LogFailure, false);
}
