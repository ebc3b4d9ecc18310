#ifndef VORNSQLCOMPLETION_H
#define VORNSQLCOMPLETION_H

#include <QScriptValue>
#include <QString>

struct structThrSql;
class VORN_sqlThr;
struct VornSqlConnectionState;

// The script thread's end of a task: its results become script values and
// reach the script's callback or the signal query_finish; then the task is
// deleted.
class VornSqlCompletion
{
public:
    VornSqlCompletion(VORN_sqlThr& worker, VornSqlConnectionState& state);

    // A task the worker thread handed back.
    void completeAsync(structThrSql* task);
    // A synchronous statement whose rows are read: its result object.
    QScriptValue completeSync(structThrSql* task);

    // Converts the task's result of statement `index` into its target.
    QScriptValue fetchResult(structThrSql* task);

private:
    static void setErrorText(structThrSql* task, const QString& text);
    void deliver(structThrSql* task);
    void emitQueryFinish(structThrSql* task);
    void reportException();

    VORN_sqlThr& m_worker;
    VornSqlConnectionState& m_state;
};

#endif
