/*
 * Turns script failures and script log calls into log entries. An uncaught exception is read off
 * the engine, logged, cleared and then signalled, while the throwScript functions work the other
 * way and raise an error in the running script. Calls to log sort out their arguments and go
 * through logJs, which adds the place in the script they came from. A script value that belongs to
 * an engine selects that engine; otherwise the post's own is used.
 */
#include "vornpost.h"

#include <QScriptEngine>

#include "funcwrapper.h"
#include "vornlog.h"
#include "vornstatus.h"
#include "vornposthost.h"

namespace {

// The backtrace joins an exception report only above this threshold.
constexpr int kBacktraceThreshold = 3;
// Numeric levels below this one are taken as a level word instead.
constexpr int kLowestNumericLevel = -4;

QScriptEngine* engineOf(const QScriptValue& value, QScriptEngine* fallback)
{
    return value.engine() ? value.engine() : fallback;
}

// The innermost frame's "file:line" when the backtrace gives one; frames
// read "function()@file:line" or "function() at file:line".
QString exceptionPosition(const QStringList& backtrace, const QString& fileName, int line)
{
    if (!backtrace.isEmpty()) {
        const QString& first = backtrace.first();
        // "ans()@cmd.js:12" has its '@' at index 5, so cut is 6 and the tail is "cmd.js:12". A cut
        // of 0 means there is no '@', and the " at " form is tried.
        int cut = first.lastIndexOf(QLatin1Char('@')) + 1;
        if (cut == 0) {
            const int at = first.lastIndexOf(QLatin1String(" at "));
            cut = at < 0 ? -1 : at + 4;
        }
        const QString tail = cut < 0 ? QString() : first.mid(cut);
        // A tail without a colon carries no line number, so the caller's file name and line are
        // used instead.
        if (tail.contains(QLatin1Char(':')))
            return tail;
    }
    return QStringLiteral("%1:%2").arg(fileName).arg(line);
}

QString backtraceBlock(const QStringList& backtrace)
{
    QStringList frames;
    for (int i = 0; i < backtrace.size(); ++i)
        frames << QStringLiteral("%1 - %2").arg(i).arg(backtrace.at(i));
    const QString dashes = QStringLiteral("----------------------backtrace-------------------");
    return QStringLiteral("\n%1\n[%2]\n%1").arg(dashes, frames.join(QStringLiteral("]\n[")));
}

struct LevelWord
{
    QChar first;
    int level;
};

// Level words of post.log, told apart by their first letter.
const LevelWord kLevelWords[] = {
    {QLatin1Char('w'), 0},
    {QLatin1Char('i'), 1},
    {QLatin1Char('d'), 2},
    {QLatin1Char('t'), 3},
};

// Case is ignored and only the first letter counts: "Warning" gives 0 and "debug" gives 2. An
// empty word gives 0, and an unknown one such as "error" gives -1, which log() never holds back.
int levelOfWord(const QString& word)
{
    if (word.isEmpty())
        return 0;
    const QChar first = word.at(0).toLower();
    for (const LevelWord& entry : kLevelWords) {
        if (entry.first == first)
            return entry.level;
    }
    return -1;
}

} // namespace

QScriptValue VornPost::hasUncaughtException(QString fileName, QScriptValue result)
{
    QScriptEngine* eng = engineOf(result, engine);
    if (!eng)
        return QScriptValue(false);
    // Backtrace, position and text have to be taken before clearExceptions() below, which discards
    // them.
    const QStringList backtrace = eng->uncaughtExceptionBacktrace();
    const QString position = exceptionPosition(backtrace, fileName, eng->uncaughtExceptionLineNumber());
    const QString text = eng->uncaughtException().toString();
    const QString block = logThreshold() > kBacktraceThreshold ? backtraceBlock(backtrace) : QString();
    VLOG(tr("ошибка при выполнении скрипта %1%2%3").arg(position, QStringLiteral("\n\t") + text, block), -1);
    eng->clearExceptions();

    // A start or stop script that fails ends the host.
    if (m_status != VornStatus::Initialized && host()) {
        if (host()->isGuiApp())
            host()->dialogCritical(QStringLiteral("%1\n\n%2").arg(m_defDirsText, position + QStringLiteral("\n\n") + text),
                                      objectName());
        serverRef->deleteLater();
    }
    // Reached for every exception, including one that ends the host. The caller gets its own
    // result back unchanged, while the engine no longer holds the exception.
    m_exceptionTimer.start();
    emit _exception(position + QStringLiteral(": ") + text);
    return result;
}

QScriptValue VornPost::throwScript(QScriptValue var, QScriptContext::Error err)
{
    QScriptEngine* eng = engineOf(var, engine);
    if (!eng)
        return QScriptValue(false);
    return FuncWrapper::throwScript(eng->currentContext(), var.toString(), err);
}

QScriptValue VornPost::throwScript(QScriptValue var, bool logSteck)
{
    QScriptEngine* eng = engineOf(var, engine);
    if (!eng)
        return QScriptValue(false);
    // The stack is logged before the throw, while the current context is still that of the calling
    // script.
    if (logSteck)
        VLOG(QStringLiteral("stack:\n  ") + eng->currentContext()->backtrace().join(QStringLiteral("\n  ")), -1);
    return throwScript(var, QScriptContext::SyntaxError);
}

void VornPost::logJs(QScriptEngine* eng, QString text, int level)
{
    if (!eng)
        eng = engine;
    if (!eng)
        return;
    int line = -1;
    // Fills in the line number and returns the script's file and function; value() yields an empty
    // string for an entry that is absent.
    const QStringList site = FuncWrapper::infoDebugJs(eng->currentContext(), eng, line);
    logMsg(this, site.value(0).toUtf8().constData(), line, site.value(1).toUtf8().constData(), text, level, true);
}

QScriptValue VornPost::log(QScriptValue varLvl, QScriptValue varMsg)
{
    QScriptEngine* eng = engineOf(varLvl, engine);
    if (!eng)
        return QScriptValue(false);
    const auto missingMessage = [eng]() {
        return FuncWrapper::throwScript(eng->currentContext(),
                                        QStringLiteral("log(level, msg): msg ") + tr("ожидается строка"),
                                        QScriptContext::SyntaxError);
    };

    // The arguments may come in either order: log(1, "text") and log("text", 1) mean the same.
    const bool numeric = varLvl.isNumber() || varMsg.isNumber();
    const int number = varLvl.isNumber() ? varLvl.toInt32() : varMsg.toInt32();
    // A number below the limit falls through to the word branch. There log(-10, "x") takes "-10"
    // as the level word, matches no letter and logs "x" at level -1.
    if (numeric && number >= kLowestNumericLevel) {
        // Negative levels bypass the threshold. With a threshold of 3, levels 0 to 2 are logged,
        // while 3 is dropped and the script gets false.
        if (number >= 0 && number >= logThreshold())
            return QScriptValue(false);
        // Two numbers, as in log(1, 2), leave the message empty and raise the missing-message
        // error.
        const QString message = varLvl.isString() ? varLvl.toString()
                                                  : (varMsg.isString() ? varMsg.toString() : QString());
        if (message.isEmpty())
            return missingMessage();
        logJs(eng, message, number);
        return QScriptValue(true);
    }

    // With one argument, log("text"), the message is taken from the first place and the level word
    // stays empty, which means level 0. An empty second string has the same effect, so log("warn",
    // "") logs "warn" itself.
    QString message = varMsg.isString() ? varMsg.toString() : QString();
    QString word;
    if (!message.isEmpty())
        word = varLvl.toString();
    else if (varLvl.isValid() && !varLvl.isUndefined())
        message = varLvl.toString();
    if (message.isEmpty())
        return missingMessage();
    const int level = levelOfWord(word);
    if (level >= 0 && level >= logThreshold())
        return QScriptValue(false);
    logJs(eng, message, level);
    return QScriptValue(true);
}
