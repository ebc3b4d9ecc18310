/*
 * Measures how deep elements nest by moving one Cursor forward over the text, with a level counter
 * in place of recursion. depth() runs the loop and hands each construct after a '<' to a helper,
 * which leaves the cursor just behind that construct or reports that the parser would fail there.
 * A failure ends the scan with the deepest level found so far, so malformed text still gets an
 * answer.
 */
#include "xmlnesting.h"

#include <cstring>

namespace {

// The parser's character classes.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// '<' and '=' are allowed in an element name, so "<a<b>" is one tag and opens one level.
bool isNameChar(char c)
{
    return c != '\0' && !isBlank(c) && c != '/' && c != '>' && c != '?';
}

bool isAttributeNameChar(char c)
{
    return isNameChar(c) && c != '!' && c != '<' && c != '=';
}

// A cursor over the text that reads a zero byte at and past its end.
class Cursor
{
public:
    Cursor(const char* xml, std::size_t size)
        : m_xml(xml)
        , m_size(size)
    {
    }

    // The position may pass the end, since step() checks nothing; reading zero there is what stops
    // the loops and keeps the lookahead in bounds.
    char at(std::size_t offset = 0) const { return m_at + offset < m_size ? m_xml[m_at + offset] : '\0'; }
    bool atEnd() const { return at() == '\0'; }
    void step(std::size_t count = 1) { m_at += count; }
    bool follows(const char* word) const
    {
        for (std::size_t i = 0; word[i] != '\0'; ++i) {
            if (at(i) != word[i])
                return false;
        }
        return true;
    }
    void skipBlanks()
    {
        while (isBlank(at()))
            step();
    }
    void skipNameChars()
    {
        while (isNameChar(at()))
            step();
    }
    // Past the next `end`; false at the end of the text.
    bool skipPast(const char* end)
    {
        // The match is tried before the end test. With "-->" as the end, the text "a-->b" leaves
        // the cursor on 'b'.
        while (!follows(end)) {
            if (atEnd())
                return false;
            step();
        }
        step(std::strlen(end));
        return true;
    }

private:
    const char* m_xml;
    std::size_t m_size;
    std::size_t m_at = 0;
};

// After "<!DOCTYPE ": to the first '>' outside brackets, which nest and
// end regardless of anything else.
bool skipDoctype(Cursor& text)
{
    while (text.at() != '>') {
        if (text.atEnd())
            return false;
        if (text.at() != '[') {
            text.step();
            continue;
        }
        text.step();
        // The loop's own step also passes the closing bracket. In "[<!ENTITY x '>'>]>" both inner
        // '>' are skipped, and the one after ']' ends the doctype.
        for (int brackets = 1; brackets > 0; text.step()) {
            if (text.atEnd())
                return false;
            if (text.at() == '[')
                ++brackets;
            else if (text.at() == ']')
                --brackets;
        }
    }
    text.step();
    return true;
}

// After '<' of anything but an element; false where the parser fails.
bool skipOther(Cursor& text)
{
    if (text.at() == '?') {
        text.step();
        return text.skipPast("?>");
    }
    // The specific forms are tried before the plain one below, which would end a comment or CDATA
    // section at its first '>'. The step counts are the lengths of the matched words, plus the
    // blank for the doctype.
    if (text.follows("!--")) {
        text.step(3);
        return text.skipPast("-->");
    }
    if (text.follows("![CDATA[")) {
        text.step(8);
        return text.skipPast("]]>");
    }
    if (text.follows("!DOCTYPE") && isBlank(text.at(8))) {
        text.step(9);
        return skipDoctype(text);
    }
    text.step();
    return text.skipPast(">");
}

// True without any attribute as well; the caller checks what follows. Quoted values are passed
// over whole, so the '>' in a="x>y" does not end the tag.
bool skipAttributes(Cursor& text)
{
    while (isAttributeNameChar(text.at())) {
        while (isAttributeNameChar(text.at()))
            text.step();
        text.skipBlanks();
        if (text.at() != '=')
            return false;
        text.step();
        text.skipBlanks();
        const char quote = text.at();
        if (quote != '\'' && quote != '"')
            return false;
        text.step();
        while (text.at() != quote) {
            if (text.atEnd())
                return false;
            text.step();
        }
        text.step();
        text.skipBlanks();
    }
    return true;
}

enum class Tag { Opened, Closed, Failed };

// After '<' of an element: its name, attributes and end.
Tag readStartTag(Cursor& text)
{
    // Kept from before the skip to tell an empty name, as in "< a>", which fails.
    const char first = text.at();
    text.skipNameChars();
    if (!isNameChar(first))
        return Tag::Failed;
    text.skipBlanks();
    if (!skipAttributes(text))
        return Tag::Failed;
    if (text.at() == '>') {
        text.step();
        return Tag::Opened;
    }
    if (text.at() == '/' && text.at(1) == '>') {
        text.step(2);
        return Tag::Closed;
    }
    return Tag::Failed;
}

// After "</": the name the parser does not check, and '>'.
bool readEndTag(Cursor& text)
{
    text.skipNameChars();
    text.skipBlanks();
    if (text.at() != '>')
        return false;
    text.step();
    return true;
}

} // namespace

int XmlNesting::depth(const char* xml, std::size_t size, int limit)
{
    Cursor text(xml, size);
    if (text.follows("\xEF\xBB\xBF"))
        text.step(3);
    int level = 0;
    int deepest = 0;
    for (;;) {
        // Outside the elements only blanks may stand between tags, while inside one any text runs
        // up to the next '<'.
        if (level == 0)
            text.skipBlanks();
        else
            while (!text.atEnd() && text.at() != '<')
                text.step();
        if (text.at() != '<')
            return deepest;
        if (level > 0 && text.at(1) == '/') {
            text.step(2);
            if (!readEndTag(text))
                return deepest;
            --level;
            continue;
        }
        text.step();
        const char first = text.at();
        if (first == '?' || first == '!') {
            if (!skipOther(text))
                return deepest;
            continue;
        }
        // The parser has entered the element once its name is read.
        if (level + 1 > deepest) {
            deepest = level + 1;
            if (deepest > limit)
                return deepest;
        }
        const Tag tag = readStartTag(text);
        if (tag == Tag::Failed)
            return deepest;
        // A self-closed element has no content and no end tag, so the level stays.
        if (tag == Tag::Opened)
            ++level;
    }
}
