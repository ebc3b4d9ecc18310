#ifndef STRUCTTHRSQL_H
#define STRUCTTHRSQL_H

#include <QElapsedTimer>
#include <QList>
#include <QMetaType>
#include <QScriptValue>
#include <QStringList>
#include <QVariant>

#include "structsqlresult.h"

class QSqlDatabase;
class QSqlQuery;

// What the worker thread does with a task on its own connection.
enum taskSqlType : qint32 {
    sqlTaskStatements = 0,
    sqlTaskTransaction = 1,
    sqlTaskCommit = 2,
    sqlTaskRollback = 3,
};

// One SQL request on its way from the script thread to the worker and back.
// Its script values are made, read and released in the script thread only.
struct structThrSql
{
    structThrSql();
    // Creates the query object on `db` at once (the synchronous calls).
    explicit structThrSql(const QSqlDatabase& db);
    ~structThrSql();
    Q_DISABLE_COPY(structThrSql)

    QSqlQuery* query = nullptr;
    // Runs from creation, so a reported duration includes the queue wait.
    QElapsedTimer timer;
    QScriptValue thisObject;
    QScriptValue func;
    QScriptValue result;
    QScriptValue error;
    QStringList sqls;
    QList<QScriptValue> sqlArgs;
    QList<QScriptValue> funcArgs;
    QList<QVariantList> binds;
    QList<structSqlResult> results;
    // Why a task failed as a whole (dropped unexecuted at a stop); becomes
    // the task's error text.
    QString failText;
    bool inThread = false;
    bool debug = false;
    bool isError = false;
    bool isExec = false;
    bool isOk = false;
    int index = 0;
    int rowsAffected = 0;
    taskSqlType type = sqlTaskStatements;
};

Q_DECLARE_METATYPE(structThrSql*)

#endif
