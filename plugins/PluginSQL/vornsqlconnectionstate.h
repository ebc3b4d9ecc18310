#ifndef VORNSQLCONNECTIONSTATE_H
#define VORNSQLCONNECTIONSTATE_H

#include <QAtomicInt>
#include <QMutex>
#include <QPointer>
#include <QScriptEngine>
#include <QScriptValue>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <atomic>

#include "vornsqlconnectionparams.h"
#include "vornsqlcounters.h"
#include "vornsqltaskqueue.h"

class QTextCodec;
class VORN_SQL;

// What a script SQL connection shares with its collaborators (the
// synchronous statements, the worker thread's session and the completion
// of tasks): held by the connection, handed to each by reference.
struct VornSqlConnectionState
{
    VornSqlConnectionState(VORN_SQL* owner, QScriptEngine* scriptEngine)
        : sql(owner)
        , engine(scriptEngine)
    {
    }

    VornSqlConnectionParams params;
    VornSqlTaskQueue queue;
    QScriptValue scriptThis;
    QAtomicInt stop;
    // Guards the last statement, its error and its row count.
    mutable QMutex mutexLast;
    std::atomic<bool> enableNull {true};
    std::atomic<bool> trace {false};
    // Set when the thread ended with a transaction open and rolled it back,
    // so that the next commit does not report success.
    QAtomicInt transactionLost;
    // The script thread's connection.
    QSqlDatabase db;
    VornSqlCounters counters;
    QString lastQuery;
    QSqlError lastError;
    int affectedRows = 0;
    QTextCodec* codec = nullptr;
    VORN_SQL* sql;
    QPointer<QScriptEngine> engine;
};

#endif
