/*
 * Turns the text of one prose table into a VornDocProse, line by line. The loop in parse() deals
 * with example lines, blanks, comments and continued lines, and hands what is left to
 * parseDirective(). Both share a ParseState, whose open pointer says which text a continued line
 * extends. Faults are collected in the result with file and line, and parsing goes on after them.
 */
#include "vorndocprose.h"

namespace {

struct ParseState
{
    VornDocProse& prose;
    // Where a continuation line goes: the last text opened.
    QString* open = nullptr;
    bool inExample = false;
    int lineNumber = 0;

    void error(const QString& text) { prose.errors << QStringLiteral("%1:%2: %3").arg(prose.file).arg(lineNumber).arg(text); }
};

void appendText(QString& text, const QString& more)
{
    // A key with nothing after its colon leaves an empty text, so its first continued line starts
    // it without a leading space.
    if (!text.isEmpty())
        text += QLatin1Char(' ');
    text += more;
}

void parseDirective(ParseState& state, const QString& line)
{
    VornDocProse& prose = state.prose;
    const int colon = line.indexOf(QLatin1Char(':'));
    if (line.startsWith(QLatin1Char('.'))) {
        // At least one character must stand between the dot and the colon; a missing colon gives
        // -1 and fails here too. With ".interval: text" the colon is at 9, so mid(1, 8) below
        // yields "interval".
        if (colon < 2) {
            state.error(QStringLiteral("a member line is \".name: text\""));
            return;
        }
        const QString name = line.mid(1, colon - 1).trimmed();
        if (prose.members.contains(name))
            state.error(QStringLiteral("member %1 has two lines").arg(name));
        prose.memberOrder << name;
        prose.members[name] = line.mid(colon + 1).trimmed();
        state.open = &prose.members[name];
        return;
    }
    if (line.startsWith(QLatin1String("class "))) {
        prose.ids = line.mid(6).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        state.open = nullptr;
        return;
    }
    const QString key = line.left(colon);
    const QString value = line.mid(colon + 1).trimmed();
    if (key == QLatin1String("about")) {
        prose.about = value;
        state.open = &prose.about;
    } else if (key == QLatin1String("new")) {
        prose.constructors << value;
        state.open = &prose.constructors.last();
    } else if (key == QLatin1String("same")) {
        prose.same = value;
        state.open = nullptr;
    } else if (key == QLatin1String("edition") && value == QLatin1String("desktop")) {
        prose.desktop = true;
        state.open = nullptr;
    } else if (key == QLatin1String("on")) {
        prose.on = value;
        state.open = nullptr;
    } else if (key == QLatin1String("qt")) {
        prose.qtClass = value;
        state.open = nullptr;
    } else if (key == QLatin1String("example")) {
        state.inExample = true;
        state.open = nullptr;
    } else {
        state.error(QStringLiteral("unknown line \"%1\"").arg(line));
    }
}

}  // namespace

VornDocProse VornDocProse::parse(const QByteArray& bytes, const QString& file)
{
    VornDocProse prose;
    prose.file = file;
    ParseState state{prose};
    QStringList exampleLines;
    for (const QString& line : QString::fromUtf8(bytes).split(QLatin1Char('\n'))) {
        ++state.lineNumber;
        // Tested before blanks and comments, so empty lines and indented lines with "#" stay in
        // the example. The first other line indented by less than four ends it and is then read as
        // an ordinary line.
        if (state.inExample) {
            if (line.startsWith(QLatin1String("    ")) || line.trimmed().isEmpty()) {
                exampleLines << line.mid(4);
                continue;
            }
            state.inExample = false;
        }
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1String("  "))) {
            if (state.open)
                appendText(*state.open, line.trimmed());
            else
                state.error(QStringLiteral("a continued line follows no text"));
            continue;
        }
        parseDirective(state, line);
    }
    // Blank lines between the example and the next key were collected as well; they are cut here.
    while (!exampleLines.isEmpty() && exampleLines.last().trimmed().isEmpty())
        exampleLines.removeLast();
    prose.example = exampleLines.join(QLatin1Char('\n'));
    if (prose.ids.isEmpty())
        state.error(QStringLiteral("no \"class\" line"));
    return prose;
}
