/*
 * Forwards the script engine's events to the controller by script id. While m_suspended is set,
 * events are dropped, apart from unloads.
 */
#include "vorndebugagent.h"

#include "vorndebugcontroller.h"

VornDebugAgent::VornDebugAgent(QScriptEngine* engine, VornDebugController* controller)
    : QScriptEngineAgent(engine)
    , m_controller(controller)
{
}

void VornDebugAgent::scriptLoad(qint64 id, const QString& program, const QString& fileName, int baseLineNumber)
{
    Q_UNUSED(baseLineNumber)
    if (!m_suspended)
        m_controller->addProgram(id, program, fileName);
}

void VornDebugAgent::scriptUnload(qint64 id)
{
    // Not held back by m_suspended, so a script unloaded meanwhile does not stay registered.
    m_controller->removeProgram(id);
}

void VornDebugAgent::functionEntry(qint64 scriptId)
{
    // Entry adds 1 and exit takes 1 away, which gives the script's call depth.
    if (!m_suspended)
        m_controller->addCallDepth(scriptId, 1);
}

void VornDebugAgent::functionExit(qint64 scriptId, const QScriptValue& returnValue)
{
    Q_UNUSED(returnValue)
    if (!m_suspended)
        m_controller->addCallDepth(scriptId, -1);
}

void VornDebugAgent::positionChange(qint64 scriptId, int lineNumber, int columnNumber)
{
    Q_UNUSED(columnNumber)
    if (!m_suspended)
        m_controller->positionChange(scriptId, lineNumber);
}

void VornDebugAgent::exceptionThrow(qint64 scriptId, const QScriptValue& exception, bool hasHandler)
{
    // A throw that has a handler is skipped here, since exceptionCatch reports it when caught; the
    // two calls differ in the last argument.
    if (!m_suspended && !hasHandler)
        m_controller->exceptionSeen(scriptId, QStringLiteral("unhandled throw ") + exception.toString() + QLatin1Char(' '),
                                    false);
}

void VornDebugAgent::exceptionCatch(qint64 scriptId, const QScriptValue& exception)
{
    if (!m_suspended)
        m_controller->exceptionSeen(scriptId, QStringLiteral("exception catch: ") + exception.toString(), true);
}
