/*
 * Scans a script once from start to end and swaps two special names for literals wherever they are
 * read as values. The step function picks a reader by the next character, and the readers share
 * the position, the line count and a short record of the previous token. That record settles what
 * one character cannot: whether a slash divides or opens a regular expression, and whether a name
 * is a value or a key. Text is not copied token by token; replace flushes the stretch since the
 * last replacement, and run flushes the rest. Replacements hold no line ends, so the output keeps
 * the line numbering of the input.
 */
#include "vornsourcepositions.h"

namespace {

const QLatin1String kLineName("__LINE__");
const QLatin1String kPosName("__POS__");

// Words after which a slash starts a regular expression, not a division.
const char* const kOperatorWords[] = {"return", "typeof", "instanceof", "in", "new", "delete",
                                      "void", "throw", "case", "do", "else"};
// Words after which the names name a variable, function, accessor or
// label, not a value.
const char* const kNamingWords[] = {"var", "const", "function", "get", "set", "break", "continue"};
// The longest entry has four characters, which is why isRead looks at four characters after the
// name.
const char* const kCompoundAssignments[] = {"+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>=", ">>>="};

bool isLineTerminator(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c.unicode() == 0x2028 || c.unicode() == 0x2029;
}

bool isWordStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('$') || c == QLatin1Char('_') || c == QLatin1Char('\\')
        || (c.unicode() >= 0x80 && !c.isSpace() && !isLineTerminator(c));
}

bool isWordPart(QChar c)
{
    return isWordStart(c) || c.isDigit();
}

template <size_t N>
bool isOneOf(const QStringRef& word, const char* const (&words)[N])
{
    for (const char* candidate : words) {
        if (word == QLatin1String(candidate))
            return true;
    }
    return false;
}

// A string literal for the program text.
QString quoted(const QString& text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\') + c;
        else if (isLineTerminator(c))
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out + QLatin1Char('"');
}

// The last token before the scan position, as far as the decisions of the
// scan need it.
struct Previous
{
    enum Kind { None, Word, Value, Punctuator };
    Kind kind = None;
    // Points into the scanned text rather than holding a copy, so that text must outlive the scan.
    QStringRef word;
    QChar punctuator;
    // The punctuator repeats the one before it with nothing between (++, --).
    bool doubled = false;
};

// One pass over a program text, line by line as the engine counts lines
// (CR LF and LF CR are one line end), copying it to `out` with the names
// replaced.
struct Scan
{
    const QString& text;
    const QString& fileName;
    // The number of the line that pos stands on. A reader that passes a line end has to go through
    // skipLineEnd to keep it right.
    int line;
    int pos = 0;
    // Everything before this index is already in out, either copied or replaced.
    int copied = 0;
    QString out;
    Previous previous;

    // Past the end this gives a null character, which matches none of the tests, so looking ahead
    // needs no bounds check of its own.
    QChar at(int index) const { return index < text.size() ? text.at(index) : QChar(); }

    void run()
    {
        while (pos < text.size())
            step();
        out += text.midRef(copied);
    }

    void step()
    {
        const QChar c = text.at(pos);
        if (isLineTerminator(c))
            skipLineEnd();
        else if (c.isSpace())
            ++pos;
        else if (c == QLatin1Char('/') && at(pos + 1) == QLatin1Char('/'))
            skipLineComment();
        else if (c == QLatin1Char('/') && at(pos + 1) == QLatin1Char('*'))
            skipBlockComment();
        else if (c == QLatin1Char('"') || c == QLatin1Char('\''))
            skipString(c);
        else if (c == QLatin1Char('/') && regularExpressionMayStart())
            skipRegularExpression();
        else if (isWordStart(c))
            readWord();
        else if (c.isDigit() || (c == QLatin1Char('.') && at(pos + 1).isDigit()))
            readNumber();
        else
            readPunctuator(c);
    }

    void skipLineEnd()
    {
        const QChar c = text.at(pos++);
        // Only two different characters make a pair: CR LF adds one line, LF LF adds two.
        const QChar next = at(pos);
        if ((c == QLatin1Char('\n') && next == QLatin1Char('\r')) || (c == QLatin1Char('\r') && next == QLatin1Char('\n')))
            ++pos;
        ++line;
    }

    void skipLineComment()
    {
        while (pos < text.size() && !isLineTerminator(text.at(pos)))
            ++pos;
    }

    void skipBlockComment()
    {
        pos += 2;
        while (pos < text.size()) {
            if (text.at(pos) == QLatin1Char('*') && at(pos + 1) == QLatin1Char('/')) {
                pos += 2;
                return;
            }
            if (isLineTerminator(text.at(pos)))
                skipLineEnd();
            else
                ++pos;
        }
    }

    // An unterminated literal ends at its line end, so a slip of the scan
    // never reaches past one line.
    void skipString(QChar quote)
    {
        ++pos;
        while (pos < text.size()) {
            const QChar c = text.at(pos);
            if (c == QLatin1Char('\\')) {
                ++pos;
                // A backslash before a line end continues the string on the next line, and that
                // line must still be counted.
                if (pos < text.size() && isLineTerminator(text.at(pos)))
                    skipLineEnd();
                else
                    ++pos;
            } else if (c == quote) {
                ++pos;
                break;
            } else if (isLineTerminator(c)) {
                // The line end is left unread, so that step counts it.
                break;
            } else {
                ++pos;
            }
        }
        previous = Previous {Previous::Value, {}, {}, false};
    }

    // Decides by the previous token alone: after "return" or "(" a slash opens a literal, after
    // "a", "5" or ")" it divides.
    bool regularExpressionMayStart() const
    {
        switch (previous.kind) {
        case Previous::None:
            return true;
        case Previous::Value:
            return false;
        case Previous::Word:
            return isOneOf(previous.word, kOperatorWords);
        case Previous::Punctuator:
            break;
        }
        const QChar p = previous.punctuator;
        if (p == QLatin1Char(')') || p == QLatin1Char(']'))
            return false;
        // After a++ or a-- a value is complete, so the slash in "a++ / b" divides, while the one
        // in "a + /b/" opens a literal.
        return !(previous.doubled && (p == QLatin1Char('+') || p == QLatin1Char('-')));
    }

    void skipRegularExpression()
    {
        ++pos;
        // Inside a character class a slash does not close the literal: /[/]x/ ends at the last
        // slash.
        bool inClass = false;
        while (pos < text.size() && !isLineTerminator(text.at(pos))) {
            const QChar c = text.at(pos++);
            if (c == QLatin1Char('\\'))
                ++pos;
            else if (c == QLatin1Char('['))
                inClass = true;
            else if (c == QLatin1Char(']'))
                inClass = false;
            else if (c == QLatin1Char('/') && !inClass)
                break;
        }
        // Takes the flags along, so that the g of /a/g is not read as a word of its own.
        while (pos < text.size() && isWordPart(text.at(pos)))
            ++pos;
        previous = Previous {Previous::Value, {}, {}, false};
    }

    // Letters are taken too, so 0x1F or the 1e of 1e5 does not leave a word behind.
    void readNumber()
    {
        while (pos < text.size() && (text.at(pos).isLetterOrNumber() || text.at(pos) == QLatin1Char('.')))
            ++pos;
        previous = Previous {Previous::Value, {}, {}, false};
    }

    void readPunctuator(QChar c)
    {
        // The text just before must be the same character, so "+ +" with a space between is not
        // doubled, while the second plus of "++" is.
        const bool doubled = previous.kind == Previous::Punctuator && previous.punctuator == c && pos > 0
            && text.at(pos - 1) == c;
        previous = Previous {Previous::Punctuator, {}, c, doubled};
        ++pos;
    }

    void readWord()
    {
        const int start = pos;
        while (pos < text.size() && isWordPart(text.at(pos)))
            ++pos;
        const QStringRef word = text.midRef(start, pos - start);
        // The whole word is compared, so my__LINE__ is left alone. The test has to come before
        // previous is overwritten, since isRead looks at the token in front of the name.
        if ((word == kLineName || word == kPosName) && isRead())
            replace(start, word == kLineName);
        previous = Previous {Previous::Word, word, {}, false};
    }

    // The first character after the word that is not white space.
    int nextSignificant() const
    {
        int next = pos;
        while (next < text.size() && text.at(next).isSpace())
            ++next;
        return next;
    }

    // Looks at the token before the name and the text after it. A name that is a member, is being
    // declared or is being assigned to has to stay a name, as a literal there would change the
    // program or break its syntax.
    bool isRead() const
    {
        if (previous.kind == Previous::Punctuator && previous.punctuator == QLatin1Char('.'))
            return false;
        if (previous.kind == Previous::Word && isOneOf(previous.word, kNamingWords))
            return false;
        // The name may be the operand of ++ or --, which a number cannot be.
        if (previous.doubled && (previous.punctuator == QLatin1Char('+') || previous.punctuator == QLatin1Char('-')))
            return false;
        const int next = nextSignificant();
        const QStringRef after = text.midRef(next, 4);
        if (after.startsWith(QLatin1Char(':')))
            return !startsAKeyOrLabel();
        // "__LINE__ = 5" is an assignment and stays, while "__LINE__ == 5" and "===" are reads.
        if (after.startsWith(QLatin1Char('=')))
            return after.startsWith(QLatin1String("=="));
        if (after.startsWith(QLatin1String("++")) || after.startsWith(QLatin1String("--")))
            return false;
        for (const char* assignment : kCompoundAssignments) {
            if (after.startsWith(QLatin1String(assignment)))
                return false;
        }
        return true;
    }

    // Before a colon, a name that opens an object entry or a statement is a
    // key or a label; after ?, case and the like it is a value.
    bool startsAKeyOrLabel() const
    {
        if (previous.kind == Previous::None)
            return true;
        if (previous.kind != Previous::Punctuator)
            return false;
        const QChar p = previous.punctuator;
        return p == QLatin1Char('{') || p == QLatin1Char(',') || p == QLatin1Char(';') || p == QLatin1Char('}');
    }

    void replace(int start, bool lineOnly)
    {
        out += text.midRef(copied, start - copied);
        if (!lineOnly)
            out += quoted(QStringLiteral("%1:%2").arg(fileName).arg(line));
        else if (line < 0)
            out += QStringLiteral("(%1)").arg(line);
        else
            out += QString::number(line);
        // "12.toString()" would read the dot as the number's.
        if (lineOnly && at(pos) == QLatin1Char('.'))
            out += QLatin1Char(' ');
        // The name itself is skipped here, so the next flush starts right after it.
        copied = pos;
    }
};

} // namespace

QString VornSourcePositions::expand(const QString& program, const QString& fileName, int firstLine)
{
    // Most of the cost is avoided here: a program that contains neither name is returned without a
    // scan or a rewrite.
    if (!program.contains(kLineName) && !program.contains(kPosName))
        return program;
    // The scan keeps references to both strings, which live until this call returns.
    Scan scan {program, fileName, firstLine};
    scan.out.reserve(program.size() + 64);
    scan.run();
    return scan.out;
}
