/*
 * Splits a host's log into entries and sorts them by sender. parse() gathers an entry line by line
 * and hands it to take() once the next entry, a trace line or the end of the output closes it;
 * take() then files it as a script error, a probe or a plain text.
 */
#include "vorndochostoutput.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include "vorndocexamplescript.h"

namespace {

const QRegularExpression& entryHead()
{
    // A sender has no colon or space, so "sample: a: b" gives the sender "sample" and the text "a:
    // b".
    static const QRegularExpression pattern(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d-\\d\\d:\\d\\d:\\d\\d\\.\\d{3} [+-]\\d+ \\S* .*?\\(\\) ([^\\s:]+): (.*)$"));
    return pattern;
}

// A line of Qt's message log (a trace) that the host writes between its
// log lines: it ends the entry before it and belongs to no sender.
const QRegularExpression& traceHead()
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d-\\d\\d:\\d\\d:\\d\\d\\.\\d{3} (?![+-]\\d+ )"));
    return pattern;
}

const QRegularExpression& probeText()
{
    // The dot does not match a line break, so a probe has to fit on one line; an entry with
    // continuation lines is kept as plain text.
    static const QRegularExpression pattern(QStringLiteral("^%1 (\\d+) (value|threw|returned)(?: (.*))?$")
                                                .arg(QLatin1String(VornDocExampleScript::kProbeTag)));
    return pattern;
}

// The value is wrapped in an array to be parsed as a document. An empty, malformed or non-string
// value gives an empty string.
QString jsonString(const QString& json)
{
    const QJsonDocument document = QJsonDocument::fromJson(QStringLiteral("[%1]").arg(json).toUtf8());
    return document.array().at(0).toString();
}

const char kScriptError[] = "ошибка при выполнении скрипта";

}  // namespace

VornDocHostOutput VornDocHostOutput::parse(const QString& output)
{
    VornDocHostOutput parsed;
    QString sender;
    QString text;
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch head = entryHead().match(line);
        if (!head.hasMatch() && traceHead().match(line).hasMatch()) {
            if (!sender.isEmpty())
                parsed.take(sender, text);
            // Without a sender, the lines that continue the trace are dropped until the next entry
            // begins.
            sender.clear();
            continue;
        }
        if (!head.hasMatch()) {
            // Ruler lines of dashes or asterisks are not part of a text.
            if (!sender.isEmpty() && !line.startsWith(QLatin1String("----")) && !line.startsWith(QLatin1String("****")))
                text += QLatin1Char('\n') + line;
            continue;
        }
        if (!sender.isEmpty())
            parsed.take(sender, text);
        sender = head.captured(1);
        text = head.captured(2);
    }
    if (!sender.isEmpty())
        parsed.take(sender, text);
    return parsed;
}

void VornDocHostOutput::take(const QString& sender, const QString& text)
{
    // Creates the record on first use, so senderNames() also lists a sender that has only errors
    // or probes.
    Sender& record = m_senders[sender];
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(QString::fromUtf8(kScriptError))) {
        record.errors << trimmed;
        return;
    }
    const QRegularExpressionMatch probe = probeText().match(trimmed);
    if (!probe.hasMatch()) {
        record.texts << trimmed;
        return;
    }
    const int line = probe.captured(1).toInt();
    // A line that runs repeatedly, as in a loop, keeps its first result.
    if (record.probes.contains(line))
        return;
    const QString kind = probe.captured(2);
    Probe taken;
    taken.kind = kind == QLatin1String("value")   ? Probe::Kind::Value
                 : kind == QLatin1String("threw") ? Probe::Kind::Threw
                                                  : Probe::Kind::Returned;
    taken.text = jsonString(probe.captured(3));
    record.probes.insert(line, taken);
}
