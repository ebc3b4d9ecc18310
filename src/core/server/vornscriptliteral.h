#ifndef VORNSCRIPTLITERAL_H
#define VORNSCRIPTLITERAL_H

#include <QString>

// Texts written into script literals that a client evaluates: a stored text
// or a name must not be able to end the literal it stands in.
class VornScriptLiteral
{
public:
    VornScriptLiteral() = delete;

    // A text as a single-quoted script string's content.
    static QString quoted(const QString& text);
};

#endif
