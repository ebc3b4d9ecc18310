#ifndef VORNDEBUGAGENT_H
#define VORNDEBUGAGENT_H

#include <QScriptEngineAgent>

class VornDebugController;

// The remote debugger's engine agent: keeps a record per loaded script and
// decides before each statement whether the engine pauses. While the host
// evaluates on its own (watches, the post's eval) it is suspended and sees
// nothing. Runs in the engine's thread.
class VornDebugAgent : public QScriptEngineAgent
{
public:
    VornDebugAgent(QScriptEngine* engine, VornDebugController* controller);

    // Host evaluations nest (a watch may log through the post's eval).
    void suspend() { ++m_suspended; }
    void resume() { m_suspended = qMax(0, m_suspended - 1); }

    void scriptLoad(qint64 id, const QString& program, const QString& fileName, int baseLineNumber) override;
    void scriptUnload(qint64 id) override;
    void functionEntry(qint64 scriptId) override;
    void functionExit(qint64 scriptId, const QScriptValue& returnValue) override;
    void positionChange(qint64 scriptId, int lineNumber, int columnNumber) override;
    void exceptionThrow(qint64 scriptId, const QScriptValue& exception, bool hasHandler) override;
    void exceptionCatch(qint64 scriptId, const QScriptValue& exception) override;

private:
    VornDebugController* m_controller;
    int m_suspended = 0;
};

#endif
