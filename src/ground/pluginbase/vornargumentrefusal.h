#ifndef VORNARGUMENTREFUSAL_H
#define VORNARGUMENTREFUSAL_H

#include <QScriptContext>
#include <QScriptValue>

#include <optional>

class QScriptEngine;
class QString;

// Refuses an argument or a written value of a script by throwing in the
// calling script context, with the error kind that says why, so that a
// script can tell a wrong call from a wrong value:
// - a value of the wrong type: TypeError;
// - a value outside its range or its set of names: RangeError;
// - a missing argument: SyntaxError, as the engine itself throws for a slot
//   called with too few arguments.
// A class that has always raised one kind for all its refusals keeps it
// (`keepingKind`): the scripts written for it catch by that kind.
// Without an engine nothing is thrown and a refusal gives false; otherwise
// it gives the error value thrown.
class VornArgumentRefusal
{
public:
    enum class Reason { WrongType, OutOfRange, Missing };

    explicit VornArgumentRefusal(QScriptContext* context);
    explicit VornArgumentRefusal(QScriptEngine* engine);
    VornArgumentRefusal keepingKind(QScriptContext::Error kind) const;

    static QScriptContext::Error kindOf(Reason reason);

    QScriptValue wrongType(const QString& text) const;
    QScriptValue outOfRange(const QString& text) const;
    QScriptValue missing(const QString& text) const;

private:
    QScriptValue refuse(Reason reason, const QString& text) const;

    QScriptContext* m_context;
    std::optional<QScriptContext::Error> m_keptKind;
};

#endif
