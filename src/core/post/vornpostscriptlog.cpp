/*
 * Turns the arguments of a script's log call into a level and a message and writes the line at the
 * script's own position. The entry point sorts out the argument forms and drops levels at or above
 * the threshold; what remains goes to logJs, which applies logPasses as well before it looks up
 * the position. Nothing is kept between calls.
 */
#include "vornpostscriptlog.h"

#include <QScriptEngine>

#include "funcwrapper.h"
#include "vornlog.h"
#include "vornpostcontext.h"
#include "vornxmlextendableobject.h"

namespace {

// Numeric levels below this one are taken as a level word instead.
constexpr int kLowestNumericLevel = -4;

struct LevelWord
{
    QChar first;
    int level;
};

const LevelWord kLevelWords[] = {
    {QLatin1Char('w'), 0},
    {QLatin1Char('i'), 1},
    {QLatin1Char('d'), 2},
    {QLatin1Char('t'), 3},
};

// post.log leaves out a level at the threshold itself, unlike the log call.
bool leftOut(int level)
{
    // A negative level is not left out here at any threshold. With a threshold of 2, level 1 goes
    // on and level 2 does not.
    return level >= 0 && level >= logThreshold();
}

} // namespace

VornPostScriptLog::VornPostScriptLog(const VornPostContext& context)
    : m_context(context)
{
}

int VornPostScriptLog::levelOfWord(const QString& word)
{
    if (word.isEmpty())
        return 0;
    const QChar first = word.at(0).toLower();
    for (const LevelWord& entry : kLevelWords) {
        if (entry.first == first)
            return entry.level;
    }
    // Being negative, this level gets past leftOut.
    return -1;
}

void VornPostScriptLog::logJs(QScriptEngine* engine, const QString& text, int level) const
{
    if (!engine)
        engine = m_context.engine.data();
    // The script position costs a walk of the context; none below the threshold.
    if (!engine || !logPasses(level))
        return;
    int line = -1;
    const QStringList site = FuncWrapper::infoDebugJs(engine->currentContext(), engine, line);
    logMsg(&m_context.object, site.value(0).toUtf8().constData(), line, site.value(1).toUtf8().constData(), text, level, true);
}

QScriptValue VornPostScriptLog::log(const QScriptValue& varLvl, const QScriptValue& varMsg) const
{
    QScriptEngine* engine = m_context.engineOf(varLvl);
    if (!engine)
        return QScriptValue(false);
    const auto missingMessage = [engine]() {
        return FuncWrapper::throwScript(engine->currentContext(),
                                        QStringLiteral("log(level, msg): msg ") + tr("ожидается строка"),
                                        QScriptContext::SyntaxError);
    };

    const bool numeric = varLvl.isNumber() || varMsg.isNumber();
    // The number may stand on either side: log(1, "a") and log("a", 1) both give level 1 and
    // message "a". Two numbers leave no message, and one such as -7 falls through to the word
    // forms below.
    const int number = varLvl.isNumber() ? varLvl.toInt32() : varMsg.toInt32();
    if (numeric && number >= kLowestNumericLevel) {
        // Judged before the message, so a left-out level returns false even when the message is
        // missing.
        if (leftOut(number))
            return QScriptValue(false);
        const QString message = varLvl.isString() ? varLvl.toString()
                                                  : (varMsg.isString() ? varMsg.toString() : QString());
        if (message.isEmpty())
            return missingMessage();
        logJs(engine, message, number);
        return QScriptValue(true);
    }

    QString message = varMsg.isString() ? varMsg.toString() : QString();
    // Without a string in varMsg the first argument becomes the message and word stays empty,
    // which gives level 0.
    QString word;
    if (!message.isEmpty())
        word = varLvl.toString();
    else if (varLvl.isValid() && !varLvl.isUndefined())
        message = varLvl.toString();
    if (message.isEmpty())
        return missingMessage();
    const int level = levelOfWord(word);
    if (leftOut(level))
        return QScriptValue(false);
    logJs(engine, message, level);
    return QScriptValue(true);
}
