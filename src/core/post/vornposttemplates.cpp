/*
 * Replaces the expressions embedded in a text with their evaluated values, for texts handed over
 * as bytes and for files found by the script loader. Both ways end in processTemplate, which walks
 * the text once from left to right, edits it in place and passes each expression with its line
 * number to evaluateExpression. The dynamic flag is shared state that a new run resets, so it has
 * to be read before the next template is processed.
 */
#include "vornposttemplates.h"

#include <QScriptEngine>
#include <QScriptEngineAgent>

#include "funcwrapper.h"
#include "vornblobcopy.h"
#include "vornlog.h"
#include "vornpostcontext.h"
#include "vornpostscriptloader.h"
#include "vornsourcepositions.h"
#include "vorntext.h"
#include "vornxmlextendableobject.h"

namespace {

const QString kOpen = QStringLiteral("<!--=");
const QString kClose = QStringLiteral("-->");
// Below this profiling level template expressions run without the agent.
constexpr int kAgentProfilingLevel = 2;
constexpr int kVerboseLevel = 5;

} // namespace

VornPostTemplates::VornPostTemplates(const VornPostContext& context, VornPostScriptLoader& scripts)
    : m_context(context)
    , m_scripts(scripts)
{
}

// A failing expression shows in its place where and why it failed, escaped
// so that nothing of the error is taken for markup. Its exception is settled
// here: left pending, it would fail whatever the engine runs next, the
// post's next request among them.
QString VornPostTemplates::evaluateExpression(const QString& expression, const QString& fileName, int line)
{
    QScriptEngine* engine = m_context.engine.data();
    QScriptEngineAgent* agent = engine->agent();
    // The agent is taken off for this one evaluation and put back before either return below; a
    // return placed in between would leave the engine without it.
    const bool detach = agent && m_context.profilingLevel < kAgentProfilingLevel;
    if (detach)
        engine->setAgent(nullptr);
    const QScriptValue result = engine->evaluate(VornSourcePositions::expand(expression, fileName, line), fileName, line);
    if (detach)
        engine->setAgent(agent);
    // A value goes in unescaped, so an expression can produce markup. An undefined result shows as
    // the word "undefined".
    if (!engine->hasUncaughtException())
        return result.toString();
    int errorLine = -1;
    // Asked for while the exception is still pending, since clearExceptions drops its state.
    const QStringList site = FuncWrapper::infoDebugJs(engine->currentContext(), engine, errorLine);
    engine->clearExceptions();
    return (QStringLiteral("%1:%2 %3():").arg(site.value(0)).arg(errorLine).arg(site.value(1)) + QLatin1Char('(')
            + result.toString() + QLatin1Char(')'))
        .toHtmlEscaped();
}

QString VornPostTemplates::processTemplate(QString& text, const QString& fileName)
{
    if (!m_context.engine.data())
        return text;
    m_dynamic = false;
    int line = 1;
    int position = 0;
    for (;;) {
        const int open = text.indexOf(kOpen, position);
        if (open < 0)
            return text;
        const int expressionStart = open + kOpen.size();
        // Counts the line breaks between the last replacement and this expression. In
        // "a\n<!--=x-->" open is 2 and expressionStart is 7, so line goes from 1 to 2.
        line += text.midRef(position, expressionStart - position).count(QLatin1Char('\n'));
        const int close = text.indexOf(kClose, expressionStart);
        if (close < 0) {
            m_context.throwScript(QScriptValue(tr("не парное количество тегов %1").arg(QStringLiteral("<--= -->"))),
                               QScriptContext::SyntaxError);
            // Replacements made before the unpaired tag stay in text.
            return text;
        }
        const QString expression = text.mid(expressionStart, close - expressionStart);
        const QString replacement = evaluateExpression(expression, fileName, line);
        text.replace(open, close + kClose.size() - open, replacement);
        // Continues behind the inserted value, so a tag inside it is not evaluated and its line
        // breaks do not count. Those of the expression itself are added next, which keeps line in
        // step with the source text.
        position = open + replacement.size();
        line += expression.count(QLatin1Char('\n'));
        m_dynamic = true;
    }
}

QString VornPostTemplates::templateProc(const QScriptValue& templateByteArr, const QString& sname)
{
    QByteArray bytes;
    VornBlobCopy(&bytes).copyFrom(templateByteArr, true, true);
    QString text = VornText::utf8UpToZero(bytes);
    return processTemplate(text, sname);
}

QString VornPostTemplates::procTmplFile(const QString& sname, bool* ok)
{
    if (logPasses(kVerboseLevel + 1))
        VLOG_FROM(&m_context.object, __FILE__, "procTmplFile", tr("обработать шаблон %1").arg(sname), kVerboseLevel);
    QString realFileName;
    QString text = m_scripts.loadScript(sname, ok, nullptr, &realFileName);
    // Returns before a record is opened, so there is nothing to pop.
    if (text.isEmpty())
        return QString();
    QScriptEngine* engine = m_context.engine.data();
    // While the expressions run, the template's directory is the current one, and plain script
    // names can resolve against it.
    QVariantList records = m_scripts.pushLoadedScript(engine, realFileName);
    processTemplate(text, sname);
    if (!realFileName.isEmpty())
        m_scripts.popLoadedScript(engine, records);
    return text;
}
