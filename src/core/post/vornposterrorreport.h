#ifndef VORNPOSTERRORREPORT_H
#define VORNPOSTERRORREPORT_H

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScriptContext>
#include <QScriptValue>
#include <QStringList>

class QScriptEngine;
class VornPost;

// What a post makes of script errors: the log report of an uncaught
// exception with its position (and, above threshold 3, its backtrace), the
// end of the host when a stop script fails, errors thrown into
// scripts, and the _exception signal, raised at most once per spacing for
// exceptions of script signal handlers.
class VornPostErrorReport
{
    Q_DECLARE_TR_FUNCTIONS(VornPost)

public:
    explicit VornPostErrorReport(VornPost& post);

    // Reports and clears the uncaught exception of the engine of result
    // (or of the post); returns result.
    QScriptValue hasUncaughtException(const QString& fileName, const QScriptValue& result);
    QScriptValue throwScript(const QScriptValue& var, QScriptContext::Error kind);
    // With logStack, the script's stack goes to the log first.
    QScriptValue throwScript(const QScriptValue& var, bool logStack);
    // An exception thrown by a script function connected to a signal.
    void signalHandlerException(QScriptEngine* engine, const QScriptValue& exception);

    // The innermost frame's "file:line" when the backtrace gives one (frames
    // read "function()@file:line" or "function() at file:line"), else
    // "fileName:line".
    static QString position(const QStringList& backtrace, const QString& fileName, int line);

private:
    VornPost& m_post;
    QElapsedTimer m_lastException;
};

#endif
