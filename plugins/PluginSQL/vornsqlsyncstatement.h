#ifndef VORNSQLSYNCSTATEMENT_H
#define VORNSQLSYNCSTATEMENT_H

#include <QElapsedTimer>
#include <QScriptValue>
#include <QString>

class QSqlError;
struct structThrSql;
class VORN_sqlThr;
struct VornSqlConnectionState;

// One synchronous statement on the script connection: runs in the script
// thread and blocks until the database answers.
class VornSqlSyncStatement
{
public:
    VornSqlSyncStatement(VORN_sqlThr& worker, VornSqlConnectionState& state);

    // Executes `sql` unchanged.
    QScriptValue query(const QString& sql);
    // Calls procedure `proc` (or completes the statement head `proc`) with
    // the values of `asql` bound to named placeholders.
    QScriptValue exec(const QString& proc, const QScriptValue& asql);

private:
    // Reads the rows and completes the task; false, as for a failed
    // statement, when the reading fails.
    QScriptValue complete(structThrSql* task, const QString& statement, bool isQuery);
    QScriptValue fail(const QSqlError& error, const QString& statement, bool isQuery);
    void mark(const char* stage);

    VORN_sqlThr& m_worker;
    VornSqlConnectionState& m_state;
    // Stage timing of a statement whose text ends with "--".
    QElapsedTimer m_stopwatch;
};

#endif
