/*
 * Compares what an example's post logged and answered with what its page shows. A shown result is
 * looked up by its line among the probes or the answers, or by its text among the log lines, and
 * comes out as met, differing or pending. The verdict is a snapshot: the caller builds a new one
 * from newer output until settled() is true, then takes failures().
 */
#include "vorndocexampleverdict.h"

#include <QRegularExpression>

#include "vorndocexamplereader.h"

namespace {

using Kind = VornDocShown::Kind;
using ProbeKind = VornDocHostOutput::Probe::Kind;

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString shownText(const VornDocShown& shown)
{
    switch (shown.kind) {
    case Kind::Value:
        return quoted(shown.text);
    case Kind::Throws:
        return QStringLiteral("throws ") + quoted(shown.text);
    case Kind::Log:
        return QStringLiteral("log ") + quoted(shown.text);
    case Kind::Request:
        break;
    }
    // Only a request gets here: its status and body, as in 200 "ok".
    return QStringLiteral("%1 %2").arg(shown.status).arg(quoted(shown.text));
}

}  // namespace

VornDocExampleVerdict::VornDocExampleVerdict(const VornDocExample& example, const VornDocHostOutput::Sender& post,
                                             const QMap<int, Answer>& answers)
    : m_example(example)
    , m_post(post)
    , m_answers(answers)
{
}

VornDocExampleVerdict::Result VornDocExampleVerdict::judgeProbe(const VornDocShown& shown) const
{
    // The probe logs only when its line runs, so a missing one may still come.
    if (!m_post.probes.contains(shown.line))
        return {State::Pending, QStringLiteral("nothing: the line did not run")};
    const VornDocHostOutput::Probe probe = m_post.probes.value(shown.line);
    const bool wantsError = shown.kind == Kind::Throws;
    switch (probe.kind) {
    case ProbeKind::Value:
        return {probe.text == shown.text ? State::Met : State::Differs, quoted(probe.text)};
    case ProbeKind::Threw:
        return {wantsError && probe.text == shown.text ? State::Met : State::Differs,
                QStringLiteral("throws ") + quoted(probe.text)};
    // The statement ran to its end although the page shows an error for it.
    case ProbeKind::Returned:
        break;
    }
    return {State::Differs, QStringLiteral("no error")};
}

// A missing line is pending and not differing, since it may still be logged; a text that never
// comes therefore uses up the whole wait. The text must equal an entire log line.
VornDocExampleVerdict::Result VornDocExampleVerdict::judgeLog(const VornDocShown& shown) const
{
    if (m_post.texts.contains(shown.text))
        return {State::Met, quoted(shown.text)};
    // At most the last five lines are quoted: of 12 it takes those from index 7, of 3 it takes
    // them all.
    const QStringList last = m_post.texts.mid(qMax(0, m_post.texts.size() - 5));
    return {State::Pending, last.isEmpty() ? QStringLiteral("no log line of the post")
                                           : QStringLiteral("no such line; the post's last: ") + last.join(QStringLiteral(" | "))};
}

VornDocExampleVerdict::Result VornDocExampleVerdict::judgeAnswer(const VornDocShown& shown) const
{
    if (!m_answers.contains(shown.line))
        return {State::Pending, QStringLiteral("no request sent")};
    const Answer answer = m_answers.value(shown.line);
    if (!answer.error.isEmpty())
        return {State::Differs, answer.error};
    // A request shown without an answer body checks the status alone. The answer is trimmed
    // because the shown text was trimmed when it was read.
    const bool bodyMet = shown.text.isEmpty() || answer.body.trimmed() == shown.text;
    return {answer.status == shown.status && bodyMet ? State::Met : State::Differs,
            QStringLiteral("%1 %2").arg(answer.status).arg(quoted(answer.body.trimmed()))};
}

VornDocExampleVerdict::Result VornDocExampleVerdict::judge(const VornDocShown& shown) const
{
    switch (shown.kind) {
    case Kind::Value:
    case Kind::Throws:
        return judgeProbe(shown);
    case Kind::Log:
        return judgeLog(shown);
    case Kind::Request:
        break;
    }
    return judgeAnswer(shown);
}

bool VornDocExampleVerdict::settled() const
{
    for (const VornDocShown& shown : m_example.shown) {
        // A result that differs counts as settled, since waiting longer would not change it.
        if (judge(shown).state == State::Pending)
            return false;
    }
    return true;
}

QStringList VornDocExampleVerdict::failures() const
{
    QStringList messages;
    for (const VornDocShown& shown : m_example.shown) {
        const Result result = judge(shown);
        // Pending results are reported as well, so before the wait is over the list also holds
        // those still to come.
        if (result.state == State::Met)
            continue;
        messages << QStringLiteral("%1: %2\n    shown: %3\n    got:   %4")
                        .arg(VornDocExampleReader::where(m_example, shown.line), m_example.lines.at(shown.line - 1).trimmed(),
                             shownText(shown), result.got);
    }
    static const QRegularExpression position(QStringLiteral("\\b(?:init|cmd)\\.js:(\\d+)"));
    for (const QString& error : m_post.errors) {
        const int line = qMax(1, position.match(error).captured(1).toInt());
        messages << QStringLiteral("%1: the example's post reported a script error: %2")
                        .arg(VornDocExampleReader::where(m_example, line), error);
    }
    return messages;
}
