#ifndef VORNTHREADSCRIPT_H
#define VORNTHREADSCRIPT_H

#include <QCoreApplication>
#include <QScriptProgram>
#include <QString>
#include <QStringList>

class QScriptContext;
class QScriptEngine;
class QFileInfoJs;
class VornThread;

// What the Thread constructor takes from the creating script: the script
// file named by the call's first argument, the creating engine's native Q/U
// constructors, and a trial run of the script in an engine of its own that
// also checks the options after the file. A failure is thrown into the
// creating script as a TypeError and loading ends there.
class VornThreadScript
{
    Q_DECLARE_TR_FUNCTIONS(VornThread)

public:
    VornThreadScript(VornThread& thread, QScriptContext* context, QScriptEngine* creator);

    bool findFile(QFileInfoJs* file);
    QStringList nativeConstructors();
    // The script evaluated in a trial engine, then the options read.
    bool tryOut(const QFileInfoJs& file);

    QScriptProgram program() const { return m_program; }
    QString entryFunction() const { return m_entryFunction; }
    bool debug() const { return m_debug; }

private:
    bool readProgram(const QFileInfoJs& file);
    bool readOptions(QScriptEngine* trial);
    bool fail(const QString& text);

    VornThread& m_thread;
    QScriptContext* m_context;
    QScriptEngine* m_creator;
    QScriptProgram m_program;
    QString m_entryFunction;
    bool m_debug = false;
};

#endif
