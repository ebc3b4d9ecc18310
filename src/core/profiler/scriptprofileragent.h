#ifndef SCRIPTPROFILERAGENT_H
#define SCRIPTPROFILERAGENT_H

#include <QElapsedTimer>
#include <QHash>
#include <QScriptEngineAgent>
#include <QString>
#include <QVector>

// One entered call, not yet left.
struct ProfilerFrame
{
    qint64 scriptId = -1;
    QString fileName;
    QString functionName;
    int line = 0;
    qint64 startNs = 0;
    bool firstPosition = false;

    // Script id, file name and line, apart by the unit separator.
    QString key() const;
};

// The finished calls of one function (or of one call path).
struct ProfilerStat
{
    int calls = 0;
    qint64 totalNs = 0;
    qint64 scriptId = -1;
    QString fileName;
    // The function's name; for a call path, the chain of names and lines.
    QString functionName;
    int line = 0;
};

// The engine agent that measures a post's script functions: each finished
// call adds its time, from entry to exit and with the calls it made, to the
// entry of its function and to the entry of the path of calls that led to
// it. Runs in the engine's thread only.
class ScriptProfilerAgent : public QScriptEngineAgent
{
public:
    explicit ScriptProfilerAgent(QScriptEngine* engine);
    ~ScriptProfilerAgent() override;

    void scriptLoad(qint64 id, const QString& program, const QString& fileName, int baseLineNumber) override;
    void scriptUnload(qint64 id) override;
    void functionEntry(qint64 scriptId) override;
    void functionExit(qint64 scriptId, const QScriptValue& returnValue) override;
    void positionChange(qint64 scriptId, int lineNumber, int columnNumber) override;

    const QHash<QString, ProfilerStat>& functionStats() const { return m_functionStats; }
    const QHash<QString, ProfilerStat>& pathStats() const { return m_pathStats; }
    // The function keys of the calls still running, innermost last.
    QStringList activeKeys() const;
    // Empties the statistics and the stack; the script names stay.
    void reset();

    // "*" for no name, a name beginning with "?" set off as the host's own.
    static QString displayFileName(const QString& name);

private:
    QString currentFunctionName() const;
    void record(const ProfilerFrame& frame);
    void diagnostic(const QString& text) const;

    QVector<ProfilerFrame> m_callStack;
    QElapsedTimer m_clock;
    QHash<qint64, QString> m_scriptNames;
    QHash<QString, ProfilerStat> m_pathStats;
    QHash<QString, ProfilerStat> m_functionStats;
    QString m_logPrefix;
};

#endif
