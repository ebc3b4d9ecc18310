/*
 * Finishes tasks on the script thread, from stored statement results to script values and then to
 * the caller. completeAsync shapes the result and error for one or several statements, runs
 * fetchResult for each stored result, puts a failure of the whole task on top and lets deliver
 * call back. completeSync takes the short way for a single statement and returns the result
 * directly. Both delete the task, so the pointer is dead after either call, while fetchResult
 * leaves it alive.
 */
#include "vornsqlcompletion.h"

#include <QScriptEngine>

#include "vorn_sql_thread.h"
#include "vornsqlconnectionstate.h"
#include "vornsqlnames.h"
#include "vornsqlresultconverter.h"
#include "vorntrace.h"

namespace {

const char* const kQueryResult = "queryResult";

QScriptValue taskDuration(const structThrSql* task)
{
    return QScriptValue(double(task->timer.elapsed()));
}

} // namespace

VornSqlCompletion::VornSqlCompletion(VORN_sqlThr& worker, VornSqlConnectionState& state)
    : m_worker(worker)
    , m_state(state)
{
}

// Looks up the stored result whose index equals task->index and converts it. It holds mutexLast to
// the end, and that mutex is not recursive, so a caller must not hold it already.
QScriptValue VornSqlCompletion::fetchResult(structThrSql* task)
{
    if (!task)
        return QScriptValue(false);
    QMutexLocker lock(&m_state.mutexLast);
    // A failure to detach the rows is counted and flagged but does not end the method: an error
    // stored for this statement is still turned into text below.
    if (task->query && !m_worker.detachSqlResult(task)) {
        m_state.counters.sqlEr.ref();
        task->isError = true;
    }
    const structSqlResult* result = nullptr;
    for (const structSqlResult& r : task->results) {
        if (r.index == task->index) {
            result = &r;
            break;
        }
    }
    if (!result)
        return task->result;
    QScriptEngine* engine = m_state.engine;
    // A synchronous task starts with a fresh object. A threaded one keeps what completeAsync
    // prepared, since other statements may have filled parts of it.
    if (!task->inThread)
        task->result = engine->newObject();
    if (result->error.type() != QSqlError::NoError || result->isCanceled) {
        task->isError = true;
        const QString text = result->isCanceled ? VORN_sqlThr::tr("SQL запрос отменен") : vornSqlErrorText(result->error);
        if (task->error.isArray())
            task->error.setProperty(quint32(task->index), text);
        else
            task->error = text;
        return task->result;
    }
    // Success is written as false, so a script can test the error of each statement by itself.
    if (task->error.isArray())
        task->error.setProperty(quint32(task->index), false);
    else
        task->error = false;
    // With three statements and index 2 this is result[2], otherwise the result itself. A script
    // object is held by reference, so filling the target also changes the array's element.
    QScriptValue target = task->result.isArray() ? task->result.property(quint32(task->index)) : task->result;
    const VornSqlResultConverter converter(engine, m_state.enableNull,
                                           m_state.params.dbmsKind() == VornSqlConnectionParams::KindPostgres,
                                           VORN_sqlThr::s_typeFloat);
    converter.fill(target, *result);
    // Adds up over the statements of a task: 3 rows and then 4 give 7. completeAsync sets the sum
    // to zero before its first statement.
    m_state.affectedRows += result->numRowsAffected;
    if (!task->inThread)
        m_state.scriptThis.setProperty(QLatin1String(kQueryResult), target, QScriptValue::SkipInEnumeration);
    return target;
}

QScriptValue VornSqlCompletion::completeSync(structThrSql* task)
{
    fetchResult(task);
    if (task->debug)
        VORN_TRACE << "queryFinish";
    emitQueryFinish(task);
    // The value is taken out before the task that holds it is deleted.
    const QScriptValue result = task->result;
    delete task;
    return result;
}

void VornSqlCompletion::completeAsync(structThrSql* task)
{
    if (!task)
        return;
    // Without its owner or its engine no one is left to call back.
    if (!m_state.sql || !m_state.engine) {
        delete task;
        return;
    }
    {
        // The block releases the mutex before fetchResult locks it again; without it this thread
        // would wait for itself.
        QMutexLocker lock(&m_state.mutexLast);
        m_state.affectedRows = 0;
    }
    QScriptEngine* engine = m_state.engine;
    const int statements = task->sqls.size();
    // Every statement gets an object in advance, so an index without a stored result still holds
    // an object and not undefined.
    if (statements > 1 && !task->result.isArray()) {
        task->result = engine->newArray(uint(statements));
        for (int i = 0; i < statements; ++i)
            task->result.setProperty(quint32(i), engine->newObject());
        task->error = engine->newArray(uint(statements));
    }
    if (task->results.size() == 1 && !task->result.isObject())
        task->result = engine->newObject();
    // The loop runs over a copy, because fetchResult works on the same task and may pass it to
    // detachSqlResult.
    const QList<structSqlResult> results = task->results;
    for (const structSqlResult& r : results) {
        task->index = r.index;
        fetchResult(task);
    }
    // Without any statement result the callback gets a plain true or false as its result.
    if (task->results.isEmpty())
        task->result = QScriptValue(task->isOk);
    // Comes after the loop, so that this text replaces what fetchResult wrote for single
    // statements.
    if (!task->failText.isEmpty())
        setErrorText(task, task->failText);
    deliver(task);
}

// A task that failed as a whole: its text stands for every statement.
void VornSqlCompletion::setErrorText(structThrSql* task, const QString& text)
{
    if (!task->error.isArray()) {
        task->error = text;
        return;
    }
    for (int i = 0; i < task->sqls.size(); ++i)
        task->error.setProperty(quint32(i), text);
}

void VornSqlCompletion::deliver(structThrSql* task)
{
    if (task->debug)
        VORN_TRACE << "isFunc: " << (task->func.isFunction() ? "true" : "false");
    if (task->func.isFunction()) {
        // The callback gets (result, error, ms, extras...) on success and (false, result, error,
        // ms, extras...) on failure, so the positions shift by one when the task failed.
        QScriptValueList args;
        if (task->isError)
            args << QScriptValue(false);
        args << task->result << task->error << taskDuration(task);
        args << task->funcArgs;
        const QScriptValue answer = task->func.call(task->thisObject, args);
        const bool thrown = m_state.engine->hasUncaughtException();
        if (task->debug)
            VORN_TRACE << "call" << answer.toString() << (thrown ? ":----- Exception !!!" : "");
        if (thrown)
            reportException();
    } else {
        emitQueryFinish(task);
    }
    delete task;
}

void VornSqlCompletion::emitQueryFinish(structThrSql* task)
{
    // The signal carries four values either way: a failure puts false in front, a success fills
    // the last place with true.
    if (task->isError)
        emit m_worker.query_finish(QScriptValue(false), task->result, task->error, taskDuration(task));
    else
        emit m_worker.query_finish(task->result, task->error, taskDuration(task), QScriptValue(true));
}

void VornSqlCompletion::reportException()
{
    // The exception stays in the engine; the log names it, as the host does
    // for other script errors outside an evaluation.
    const QScriptValue exception = m_state.engine->uncaughtException();
    emit m_worker.s_msg(__FILE__, __LINE__, "queryFinThr",
                        VORN_sqlThr::tr("исключение в обработчике SQL запроса: %1").arg(exception.toString()),
                        LogFailure);
}
