#ifndef VORNPOSTERRORREPORT_H
#define VORNPOSTERRORREPORT_H

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScriptContext>
#include <QScriptValue>
#include <QStringList>

#include <optional>

class QScriptEngine;
class VornPostScriptLog;
struct VornPostContext;

// What a post makes of script errors: the log report of an uncaught
// exception with its position (and, above threshold 3, its backtrace), the
// end of the host when a stop script fails, errors thrown into scripts,
// and the text of the post's _exception signal, which the post raises; at
// most once per spacing for exceptions of script signal handlers.
class VornPostErrorReport
{
    Q_DECLARE_TR_FUNCTIONS(VornPost)

public:
    // What a report leaves to the post: the value for the caller and the
    // text of the _exception signal to raise, if one is raised.
    struct Outcome
    {
        QScriptValue value;
        std::optional<QString> exception;
    };

    VornPostErrorReport(const VornPostContext& context, const VornPostScriptLog& scriptLog);

    // Reports and clears the uncaught exception of the engine of result
    // (or of the post); status is the post's. The value is result.
    Outcome hasUncaughtException(const QString& fileName, const QScriptValue& result, int status);
    QScriptValue throwScript(const QScriptValue& var, QScriptContext::Error kind);
    // With logStack, the script's stack goes to the log first.
    QScriptValue throwScript(const QScriptValue& var, bool logStack);
    // An exception thrown by a script function connected to a signal; the
    // text of _exception to raise, if one is raised.
    std::optional<QString> signalHandlerException(QScriptEngine* engine, const QScriptValue& exception);

    // The innermost frame's "file:line" when the backtrace gives one (frames
    // read "function()@file:line" or "function() at file:line"), else
    // "fileName:line".
    static QString position(const QStringList& backtrace, const QString& fileName, int line);

private:
    const VornPostContext& m_context;
    const VornPostScriptLog& m_scriptLog;
    QElapsedTimer m_lastException;
};

#endif
