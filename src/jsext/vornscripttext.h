#ifndef VORNSCRIPTTEXT_H
#define VORNSCRIPTTEXT_H

#include <QString>

// Texts written into script source that web pages evaluate: whatever a text
// holds, it stays one string literal.
class VornScriptText
{
public:
    VornScriptText() = delete;

    // The content of a single-quoted literal: backslash, quote, CR, LF and
    // the two line terminators the engine also ends a line at.
    static QString singleQuotedContent(const QString& text);
    // The content of a double-quoted JSON string.
    static QString jsonStringContent(const QString& text);
    // A number with every digit it needs to read back exactly.
    static QString exactNumber(double value);
};

#endif
