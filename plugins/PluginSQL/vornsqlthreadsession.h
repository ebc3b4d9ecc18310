#ifndef VORNSQLTHREADSESSION_H
#define VORNSQLTHREADSESSION_H

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

struct structThrSql;
class VORN_sqlThr;
struct VornSqlConnectionState;

// One run of a connection's worker thread on a database connection of its
// own: takes the queued tasks one at a time, executes them, reads their
// rows and hands each task back to the script thread. Touches no script
// value.
class VornSqlThreadSession
{
public:
    VornSqlThreadSession(VORN_sqlThr& worker, VornSqlConnectionState& state);

    void run();

    // What a commit reports when the transaction it would end was rolled
    // back because its thread ended.
    static QSqlError lostTransactionError();

private:
    void begin();
    // False when the connection cannot be opened; every task is then
    // handed back failed.
    bool ensureOpen(structThrSql* task);
    void runControl(structThrSql* task);
    void runStatements(structThrSql* task);
    // A "commit" or "rollback" text ends the transaction instead of running.
    bool runTransactionText(structThrSql* task, const QString& statement);
    bool executeStatement(structThrSql* task, const QString& statement, int index);
    bool commitOrLost(structThrSql* task);
    void failStatement(structThrSql* task, const QSqlError& error);
    void handBackFailed(structThrSql* task, const QString& reason);
    void end();

    VORN_sqlThr& m_worker;
    VornSqlConnectionState& m_state;
    QString m_name;
    QSqlDatabase m_db;
    // Why the connection broke: the reason of the tasks that waited.
    QString m_lostReason;
    bool m_trace = false;
    bool m_transactionOpen = false;
    bool m_sessionSet = false;
};

#endif
