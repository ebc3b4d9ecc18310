/*
 * Turns a refusal into a script exception. The three public methods hand their reason to refuse,
 * which takes the kept kind if one is set, else the kind of the reason, and throws in the stored
 * context.
 */
#include "vornargumentrefusal.h"

#include <QScriptEngine>

VornArgumentRefusal::VornArgumentRefusal(QScriptContext* context)
    : m_context(context)
{
}

// The context is the one current at construction, so the refusal belongs to that native call and
// must not outlive it.
VornArgumentRefusal::VornArgumentRefusal(QScriptEngine* engine)
    : m_context(engine ? engine->currentContext() : nullptr)
{
}

VornArgumentRefusal VornArgumentRefusal::keepingKind(QScriptContext::Error kind) const
{
    // Works on a copy, so the original keeps choosing the kind by reason.
    VornArgumentRefusal refusal(*this);
    refusal.m_keptKind = kind;
    return refusal;
}

QScriptContext::Error VornArgumentRefusal::kindOf(Reason reason)
{
    switch (reason) {
    case Reason::WrongType:
        return QScriptContext::TypeError;
    case Reason::OutOfRange:
        return QScriptContext::RangeError;
    case Reason::Missing:
        return QScriptContext::SyntaxError;
    }
    return QScriptContext::TypeError;
}

QScriptValue VornArgumentRefusal::wrongType(const QString& text) const
{
    return refuse(Reason::WrongType, text);
}

QScriptValue VornArgumentRefusal::outOfRange(const QString& text) const
{
    return refuse(Reason::OutOfRange, text);
}

QScriptValue VornArgumentRefusal::missing(const QString& text) const
{
    return refuse(Reason::Missing, text);
}

QScriptValue VornArgumentRefusal::refuse(Reason reason, const QString& text) const
{
    if (!m_context)
        return QScriptValue(false);
    return m_context->throwError(m_keptKind.value_or(kindOf(reason)), text);
}
