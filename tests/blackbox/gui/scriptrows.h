#ifndef SCRIPTROWS_H
#define SCRIPTROWS_H

#include <QString>
#include <QStringList>

// Expressions a post evaluates one after another, each result logged on a
// line of its own ("error " and the exception for one that throws), so a
// data-driven test reads row i from the program's output.
class ScriptRows
{
public:
    ScriptRows() = delete;

    // The script that evaluates the expressions and then logs the done line.
    static QString script(const QStringList& expressions);
    // What row i gave, as text; empty when it logged nothing.
    static QString result(const QString& output, int index);
    static QString doneLine() { return QStringLiteral("rows done"); }
};

#endif
