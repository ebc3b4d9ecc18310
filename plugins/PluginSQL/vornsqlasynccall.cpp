/*
 * Turns a script call of query_thread or exec_thread into one asynchronous task for the connection
 * it was called on. call() checks the connection object, that it is open and the argument count,
 * then assign() sorts the arguments by type and order into the members, and queue() copies those
 * into a structThrSql and passes it on. Each step relies on the one before, so queue() must not
 * run after assign() has returned false. A refusal raises a TypeError in the script's context and
 * ends the call with false.
 */
#include "vornsqlasynccall.h"

#include <QScriptContext>
#include <QScriptEngine>

#include "structthrsql.h"
#include "vorn_sql.h"
#include "vornsqlbindvalues.h"
#include "vorntrace.h"

namespace {

// The longest accepted form, exec_thread(ctx, func, sql, arg[], args[]), has five arguments.
constexpr int kMaxArguments = 5;

} // namespace

VornSqlAsyncCall::VornSqlAsyncCall(QScriptContext* context, Kind kind)
    : m_context(context)
    , m_kind(kind)
{
}

QString VornSqlAsyncCall::usage() const
{
    const char* forms = m_kind == Exec
        ? "db.exec_thread(sql, arg[])  or  db.exec_thread(func, sql, arg[])  or  db.exec_thread(ctx, func, sql, arg[], args[])"
        : "db.query_thread(sql)  or  db.query_thread(func, sql)  or  db.query_thread(ctx, func, sql)";
    return VORN_SQL::tr("использовать как %1").arg(QLatin1String(forms));
}

// Returns false in every case, so that a parsing step can raise the error and leave in one
// statement.
bool VornSqlAsyncCall::refuse(const QString& text)
{
    VORN_SQL::throwScript(m_context, text, QScriptContext::TypeError);
    return false;
}

// The tail must close the last quote and the bracket: for statements a and b, "'], [[arg1], ...])"
// gives ": db.exec_thread(['a','b'], [[arg1], ...])".
QString VornSqlAsyncCall::statementList(const char* tail) const
{
    return QStringLiteral(": db.exec_thread(['") + m_sqls.join(QStringLiteral("','")) + QLatin1String(tail);
}

QScriptValue VornSqlAsyncCall::call(QScriptContext* context, QScriptEngine* engine, Kind kind)
{
    Q_UNUSED(engine)
    VornSqlAsyncCall call(context, kind);
    // Null when the script calls the function on something other than a connection object, for
    // instance after storing it in a variable.
    auto* connection = qobject_cast<VORN_SQL*>(context->thisObject().toQObject());
    if (!connection) {
        call.refuse(VORN_SQL::tr("потерян объект %1").arg(QLatin1String(VORN_SQL::staticMetaObject.className()))
                    + QLatin1Char('\n') + call.usage());
        return QScriptValue(false);
    }
    if (!connection->isOpen()) {
        // Without tracing no error is raised, and the script sees only the false result.
        if (connection->traceLog())
            call.refuse(VORN_SQL::tr("не открыто соединение с '%1'").arg(connection->placeText()));
        return QScriptValue(false);
    }
    const int count = context->argumentCount();
    if (count < 1 || count > kMaxArguments) {
        VORN_TRACE << "aCount" << count;
        call.refuse(call.usage());
        return QScriptValue(false);
    }
    if (!call.assign())
        return QScriptValue(false);
    // A context object is of use only with a callback, so query_thread(ctx, sql) is refused here.
    if (count > 1 && call.m_thisObject.isValid() && !call.m_func.isFunction()) {
        VORN_TRACE << "funcs and context validate: obj.isObject()" << call.m_thisObject.isObject()
                   << ": fnc.isObject()" << call.m_func.isObject() << ": fnc.isFunction()" << call.m_func.isFunction();
        call.refuse(call.usage());
        return QScriptValue(false);
    }
    return call.queue(connection);
}

// Order matters as well as type: an array met before any statement is the statement list, a later
// one holds values or callback arguments.
bool VornSqlAsyncCall::assign()
{
    const int count = m_context->argumentCount();
    for (int i = 0; i < count; ++i) {
        const QScriptValue arg = m_context->argument(i);
        if (!m_haveSqls && arg.isArray()) {
            if (!takeStatementArray(arg))
                return false;
            if (m_kind == Query)
                continue;
            if (i + 1 >= count)
                return true;
            // The increment consumes the value arrays together with the statements, so the loop
            // does not sort them again.
            if (!takeArgumentArrays(m_context->argument(++i)))
                return false;
        } else if (!m_haveSqls && arg.isString()) {
            m_sqls << arg.toString();
            m_haveSqls = true;
        } else if (!m_func.isValid() && arg.isFunction()) {
            m_func = arg;
        } else if (!m_thisObject.isValid() && arg.isObject() && !arg.isArray()) {
            // Functions are objects too, so this branch must stay below the one that takes the
            // callback.
            m_thisObject = arg;
        } else if (m_kind == Exec && m_sqls.size() == 1 && !m_haveValues && arg.isArray()) {
            // In exec_thread(func, sql, [1, 2], [3]) the values are 1 and 2, and 3 goes to the
            // callback; query_thread gives its first array after the statement to the callback.
            m_values = VornSqlBindValues::indexed(arg);
            m_haveValues = true;
        } else if (!m_haveFuncArgs && arg.isArray()) {
            m_funcArgs = VornSqlBindValues::indexed(arg);
            m_haveFuncArgs = true;
        }
    }
    return true;
}

bool VornSqlAsyncCall::takeStatementArray(const QScriptValue& array)
{
    const quint32 length = array.property(QStringLiteral("length")).toUInt32();
    for (quint32 j = 0; j < length; ++j) {
        const QScriptValue element = array.property(j);
        // A hole in the array reads as undefined and is refused like any other element that is not
        // a string.
        if (!element.isString()) {
            VORN_TRACE << j << "type" << VornSqlBindValues::kindOf(element);
            return refuse(usage());
        }
        m_sqls << element.toString();
    }
    m_haveSqls = true;
    return true;
}

bool VornSqlAsyncCall::takeArgumentArrays(const QScriptValue& arrays)
{
    if (!arrays.isArray())
        return refuse(usage());
    const QList<QScriptValue> entries = VornSqlBindValues::indexed(arrays);
    // Values pair with statements by position: two statements need two inner arrays, such as [[1],
    // [2]].
    if (entries.size() != m_sqls.size())
        return refuse(VORN_SQL::tr("количество аргументов не соответствует количеству запросов")
                      + statementList("'], [[arg1], ...])"));
    for (int j = 0; j < entries.size(); ++j) {
        const QList<QScriptValue> values = VornSqlBindValues::indexed(entries.at(j));
        if (!entries.at(j).isArray() || values.isEmpty()) {
            VORN_TRACE << j << "type" << VornSqlBindValues::kindOf(entries.at(j));
            return refuse(VORN_SQL::tr("каждому запросу необходим массив аргументов")
                          + statementList("'], [[arg1, ...], ...])"));
        }
        m_valueArrays << values;
        // Here m_values holds whole inner arrays, whereas for a single statement string it holds
        // the plain values.
        m_values << entries.at(j);
    }
    m_haveValues = true;
    return true;
}

QScriptValue VornSqlAsyncCall::queue(VORN_SQL* connection)
{
    // The statements' value arrays in one, or the one statement's values.
    if (m_kind == Exec && !VornSqlBindValues::withinNesting(m_values)) {
        // Checked before the task is allocated, so nothing has to be freed on this path.
        refuse(VornSqlBindValues::tooDeepError().driverText());
        return QScriptValue(false);
    }
    auto* task = new structThrSql;
    if (m_thisObject.isValid())
        task->thisObject = m_thisObject;
    if (m_func.isValid())
        task->func = m_func;
    task->funcArgs = m_funcArgs;
    task->sqls = m_sqls;
    if (m_kind == Exec) {
        task->isExec = true;
        task->sqlArgs = m_values;
        if (!m_valueArrays.isEmpty()) {
            // A QScriptValue belongs to its engine's thread, so the values become variants here,
            // one list for each statement.
            for (const QList<QScriptValue>& values : qAsConst(m_valueArrays))
                task->binds << VornSqlBindValues::toVariants(values);
        } else if (m_sqls.size() == 1) {
            task->binds << VornSqlBindValues::toVariants(m_values);
        }
    }
    // The task is handed over with this call and is not touched or deleted here afterwards,
    // whatever the result.
    return QScriptValue(connection->appendSqlTask(task));
}
