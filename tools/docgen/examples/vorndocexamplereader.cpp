/*
 * Turns the text of a reference page into examples and the results their comments promise. The
 * page is first cut into fenced blocks, with the page line each one begins on; then a block's
 * lines are read one by one, a line giving at most one result or one error. Errors are appended to
 * the caller's list and do not stop the reading, so an example with a faulty comment is still
 * returned and the caller has to look at the list.
 */
#include "vorndocexamplereader.h"

#include <QRegularExpression>

namespace {

const QChar kArrow(0x2192);

// A request and its answer on a line of its own:
// "// GET /post/path?query [body] → 200 [body]".
const QRegularExpression& requestLine()
{
    // The captures are method, target, request body, status and answer body. The lazy body ends at
    // the first arrow that a three-digit status follows: "// POST /Echo/a x=1 → 200 ok" gives
    // "/Echo/a", "x=1", "200" and "ok". A target of "/" alone does not match, since it names no
    // post.
    static const QRegularExpression pattern(
        QStringLiteral("^//\\s+(GET|POST|PUT|DELETE|HEAD|OPTIONS|PATCH)\\s+(/[^\\s/]+/?\\S*)(?:\\s+(.*?))?\\s+\u2192\\s+"
                       "(\\d{3})(?:\\s+(.*))?$"));
    return pattern;
}

// A comment that begins one of the other forms: "// → ", "// throws: ",
// "// log: ", with what follows it.
const QRegularExpression& resultComment()
{
    static const QRegularExpression pattern(QStringLiteral("//\\s*(\u2192|throws:|log:)(.*)$"));
    return pattern;
}

// A comment that looks like a request without being one in full.
const QRegularExpression& looseRequest()
{
    static const QRegularExpression pattern(QStringLiteral("^//\\s+(GET|POST|PUT|DELETE|HEAD|OPTIONS|PATCH)\\s+/"));
    return pattern;
}

VornDocShown::Kind kindOf(const QString& marker)
{
    if (marker == QLatin1String("throws:"))
        return VornDocShown::Kind::Throws;
    if (marker == QLatin1String("log:"))
        return VornDocShown::Kind::Log;
    return VornDocShown::Kind::Value;
}

// The last result comment of the line, so that "//" inside the code
// before it stays code.
QRegularExpressionMatch lastResultComment(const QString& line)
{
    QRegularExpressionMatch last;
    auto it = resultComment().globalMatch(line);
    while (it.hasNext())
        last = it.next();
    return last;
}

// `firstLines` grows in step with the returned blocks, so the same index serves both.
QStringList exampleBlocks(const QStringList& lines, QList<int>& firstLines)
{
    QStringList blocks;
    bool underExample = false;
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        if (line.startsWith(QLatin1String("## ")))
            underExample = line == QLatin1String("## Example");
        if (!underExample || line != QLatin1String("```js"))
            continue;
        QStringList block;
        int end = i + 1;
        while (end < lines.size() && lines.at(end) != QLatin1String("```"))
            block << lines.at(end++);
        firstLines << i + 2;
        blocks << block.join(QLatin1Char('\n'));
        // Going on from the closing fence keeps a "## " line inside the block from being taken for
        // a heading of the page. A block that is not closed runs to the end of the page.
        i = end;
    }
    return blocks;
}

}  // namespace

QString VornDocExampleReader::where(const VornDocExample& example, int line)
{
    return QStringLiteral("%1:%2").arg(example.page).arg(example.pageLine + line - 1);
}

void VornDocExampleReader::readShown(VornDocExample& example, QStringList& errors)
{
    for (int i = 0; i < example.lines.size(); ++i) {
        const int number = i + 1;
        const QString trimmed = example.lines.at(i).trimmed();
        const QRegularExpressionMatch request = requestLine().match(trimmed);
        if (request.hasMatch()) {
            VornDocShown shown;
            shown.kind = VornDocShown::Kind::Request;
            shown.line = number;
            shown.method = request.captured(1);
            shown.target = request.captured(2);
            shown.body = request.captured(3);
            shown.status = request.captured(4).toInt();
            shown.text = request.captured(5).trimmed();
            example.shown << shown;
            continue;
        }
        // Tried only after the full form, because a complete request matches this pattern too.
        if (looseRequest().match(trimmed).hasMatch()) {
            errors << QStringLiteral("%1: a request shows \"// METHOD /post/path %2 STATUS [body]\"")
                          .arg(where(example, number), kArrow);
            continue;
        }
        const QRegularExpressionMatch comment = lastResultComment(example.lines.at(i));
        if (!comment.hasMatch())
            continue;
        VornDocShown shown;
        shown.kind = kindOf(comment.captured(1));
        shown.line = number;
        shown.text = comment.captured(2).trimmed();
        // A value or an error needs a statement to its left to be probed; a log line may be
        // written by something else, so its comment can stand alone.
        const bool code = !example.lines.at(i).left(comment.capturedStart()).trimmed().isEmpty();
        if (shown.text.isEmpty())
            errors << QStringLiteral("%1: the result shown is empty").arg(where(example, number));
        else if (shown.kind != VornDocShown::Kind::Log && !code)
            errors << QStringLiteral("%1: a value or an error is shown beside the statement that gives it")
                          .arg(where(example, number));
        else
            example.shown << shown;
    }
}

QList<VornDocExample> VornDocExampleReader::read(const QString& page, const QByteArray& text, QStringList& errors)
{
    QList<int> firstLines;
    const QStringList blocks = exampleBlocks(QString::fromUtf8(text).split(QLatin1Char('\n')), firstLines);
    QList<VornDocExample> examples;
    for (int i = 0; i < blocks.size(); ++i) {
        VornDocExample example;
        example.page = page;
        example.pageLine = firstLines.at(i);
        example.lines = blocks.at(i).split(QLatin1Char('\n'));
        // An example whose only result comment was malformed has its error already; the count
        // keeps it from also being reported as showing nothing.
        const int before = errors.size();
        readShown(example, errors);
        if (example.shown.isEmpty() && errors.size() == before)
            errors << QStringLiteral("%1: the example shows no result (\"// %2 value\", \"// throws: error\", "
                                     "\"// log: text\" or a request \"// GET /post/ %2 200 body\")")
                          .arg(where(example, 1), kArrow);
        examples << example;
    }
    return examples;
}
