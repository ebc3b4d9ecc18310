#ifndef VORNSOURCEPOSITIONS_H
#define VORNSOURCEPOSITIONS_H

#include <QString>

// Writes the positions of __LINE__ and __POS__ into a program text before
// the engine sees it: each of the two names read as a value becomes the
// line it stands on (and "file:line" for __POS__). The engine cannot tell
// its getters the line of the code that reads them: a property read keeps
// no position in the calling frame, so the getters alone would give -1 at a
// handler's top level and the line of the call inside a function.
// Strings, comments and regular expression literals are left as they are,
// and so are member names (o.__LINE__), keys and labels, declarations and
// assignments, which the getters still serve.
class VornSourcePositions
{
public:
    VornSourcePositions() = delete;

    // The program with the names replaced; the program itself when it
    // names neither. firstLine is the number the engine gives its first
    // line, fileName the name it evaluates it under.
    static QString expand(const QString& program, const QString& fileName, int firstLine);
};

#endif
