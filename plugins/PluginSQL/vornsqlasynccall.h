#ifndef VORNSQLASYNCCALL_H
#define VORNSQLASYNCCALL_H

#include <QList>
#include <QScriptValue>
#include <QStringList>

class QScriptContext;
class QScriptEngine;
class VORN_SQL;

// The script functions exec_thread and query_thread: they sort the call's
// arguments by type into statements, values, a callback, its this-object
// and extra callback arguments, and queue one task at the connection's
// worker without waiting for it.
class VornSqlAsyncCall
{
public:
    enum Kind { Exec, Query };

    static QScriptValue call(QScriptContext* context, QScriptEngine* engine, Kind kind);

private:
    VornSqlAsyncCall(QScriptContext* context, Kind kind);

    bool assign();
    bool takeStatementArray(const QScriptValue& array);
    // The argument arrays after an array of statements, one per statement.
    bool takeArgumentArrays(const QScriptValue& arrays);
    bool refuse(const QString& text);
    QString usage() const;
    QString statementList(const char* tail) const;
    QScriptValue queue(VORN_SQL* connection);

    QScriptContext* m_context;
    Kind m_kind;
    QStringList m_sqls;
    bool m_haveSqls = false;
    QScriptValue m_func;
    QScriptValue m_thisObject;
    bool m_haveValues = false;
    QList<QScriptValue> m_values;
    QList<QList<QScriptValue>> m_valueArrays;
    bool m_haveFuncArgs = false;
    QList<QScriptValue> m_funcArgs;
};

#endif
