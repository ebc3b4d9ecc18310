/*
 * Rewrites an example into a script that reports its own results through the post's log. A line
 * showing a value or an error is replaced by one holding its statement and a probe; log and
 * request lines keep their comments as they are. Substitutions come last, so they reach the code
 * inside the probes too.
 */
#include "vorndocexamplescript.h"

#include <QRegularExpression>

const char VornDocExampleScript::kProbeTag[] = "docexample";

namespace {

QString logged(int line, const QString& what)
{
    return QStringLiteral("post.log('i', '%1 %2 %3);").arg(QLatin1String(VornDocExampleScript::kProbeTag)).arg(line).arg(what);
}

QString valueOf(int line, const QString& expression)
{
    // JSON.stringify escapes line breaks, which keeps the value within one log line.
    return logged(line, QStringLiteral("value ' + JSON.stringify(String(%1))").arg(expression));
}

QString withSemicolon(const QString& code)
{
    return code.endsWith(QLatin1Char(';')) ? code : code + QLatin1Char(';');
}

// The code of a line without the result comment at its end.
QString codeOf(const QString& line)
{
    static const QRegularExpression comment(QStringLiteral("//\\s*(\u2192|throws:|log:)"));
    int at = -1;
    auto it = comment.globalMatch(line);
    while (it.hasNext())
        at = it.next().capturedStart();
    return at < 0 ? line : line.left(at);
}

}  // namespace

// A line "var name = …;" shows the variable it declares; any other line
// is one expression statement, whose value is shown.
QString VornDocExampleScript::probedLine(const QString& line, const VornDocShown& shown)
{
    const QString code = codeOf(line);
    const QString trimmed = code.trimmed();
    static const QRegularExpression firstCode(QStringLiteral("\\S"));
    const QString indent = code.left(qMax(0, code.indexOf(firstCode)));
    if (shown.kind == VornDocShown::Kind::Throws) {
        // The catch also keeps the expected error from ending the script, so later lines still
        // run.
        return QStringLiteral("%1try { %2 %3 } catch (docexampleError) { %4 }")
            .arg(indent, withSemicolon(trimmed), logged(shown.line, QStringLiteral("returned'")),
                 logged(shown.line, QStringLiteral("threw ' + JSON.stringify(String(docexampleError))")));
    }
    static const QRegularExpression declaration(QStringLiteral("^var\\s+([A-Za-z_$][\\w$]*)\\s*="));
    const QRegularExpressionMatch declared = declaration.match(trimmed);
    if (declared.hasMatch())
        return indent + withSemicolon(trimmed) + QLatin1Char(' ') + valueOf(shown.line, declared.captured(1));
    // The expression moves into parentheses, where a semicolon would be a syntax error; it is
    // evaluated once, inside the probe.
    QString expression = trimmed;
    if (expression.endsWith(QLatin1Char(';')))
        expression.chop(1);
    return indent + valueOf(shown.line, QStringLiteral("(%1)").arg(expression));
}

QString VornDocExampleScript::probed(const VornDocExample& example, const QList<Substitution>& substitutions)
{
    QStringList lines = example.lines;
    for (const VornDocShown& shown : example.shown) {
        if (shown.kind == VornDocShown::Kind::Value || shown.kind == VornDocShown::Kind::Throws)
            lines[shown.line - 1] = probedLine(lines.at(shown.line - 1), shown);
    }
    QString script = lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    for (const Substitution& substitution : substitutions)
        script.replace(substitution.first, substitution.second);
    return script;
}
