#ifndef SCRIPTPOST_H
#define SCRIPTPOST_H

#include <QScriptValue>
#include <QString>

#include "posthost.h"

class QScriptEngine;

// A post started under a real server, whose engine runs the tests' scripts.
// Its init script defines list(a): the elements of a as text, joined by
// commas, and error(f): the text of what f() throws.
class ScriptPost
{
public:
    void start();
    void stop();

    QScriptEngine* engine() const;
    QScriptValue run(const QString& code);
    // The result as text, or what the code threw as "Name: message".
    QString text(const QString& code);

    // What the post's server logged since the mark.
    void markLog() { m_host.markLog(); }
    QString logSince() const { return m_host.logSince(); }

    // Tables of code and the text it gives: the columns, a row, and the
    // check of the current row.
    static void addColumns();
    static void addRow(const char* tag, const char* code, const char* text);
    // A row whose code runs after the set-up code given.
    static void addRow(const char* setUp, const char* tag, const char* code, const char* text);
    void compareRow();

private:
    PostHost m_host;
    VornPost* m_post = nullptr;
};

#endif
