/*
 * Runs one life of the SQL worker thread: registers a database connection under a name of its own,
 * takes tasks from the shared queue until the stop flag is set, and passes them back through the
 * worker. Transaction steps arrive either as a task type or as statement text, and both kinds of
 * commit meet in commitOrLost. The stop flag, the lost-transaction mark and the counters live in
 * the shared connection state, so they outlast this object. begin has to run first and end last,
 * because end must let go of the connection before its name can be removed.
 */
#include "vornsqlthreadsession.h"

#include <QCoreApplication>
#include <QSqlQuery>

#include "vorn_sql_thread.h"
#include "vornsqlconnectionstate.h"
#include "vornsqlbindvalues.h"
#include "vornsqlnames.h"
#include "vornsqlstatementtext.h"

namespace {

const QLatin1String kThreadSuffix("_thr");
// A statement that ends in these two characters switches on task->debug in executeStatement.
const QLatin1String kTimingMark("--");

// A statement text that names a transaction step: its first letter, then
// the keyword over the first characters, trimmed.
bool isStepText(const QString& statement, const char* keyword)
{
    const QLatin1String word(keyword);
    // at(0) needs a non-empty text, which runStatements ensures by rejecting empty statements
    // first. Only the prefix is compared, so "COMMIT WORK" matches "commit", while a leading space
    // already fails on the first letter.
    return statement.at(0).toLower() == QLatin1Char(keyword[0])
        && statement.left(word.size()).trimmed().toLower() == word;
}

} // namespace

// Both arguments are kept by reference and must outlive the session.
VornSqlThreadSession::VornSqlThreadSession(VORN_sqlThr& worker, VornSqlConnectionState& state)
    : m_worker(worker)
    , m_state(state)
{
}

QSqlError VornSqlThreadSession::lostTransactionError()
{
    const QString text = QCoreApplication::translate(
        "VORN_sqlThr", "транзакция SQL потока откатана: поток завершился до commit");
    return QSqlError(text, QString(), QSqlError::TransactionError);
}

void VornSqlThreadSession::run()
{
    // The connection is created here and not in the constructor because Qt allows a connection to
    // be used only in the thread that created it.
    begin();
    while (m_state.stop.loadRelaxed() != VornSqlTaskQueue::kStopRequested) {
        VornSqlTaskQueue::End end = VornSqlTaskQueue::End::Task;
        structThrSql* task = m_state.queue.take(m_state.stop, m_worker.timeNotUse(), m_trace, end);
        if (end == VornSqlTaskQueue::End::Idle && m_trace)
            emit m_worker.s_msg(__FILE__, __LINE__, "getSqlTask",
                                VORN_sqlThr::tr("очередь простаивает: %1").arg(VORN_sqlThr::tr("соединение закрыто")),
                                LogError);
        // An empty take does not end the loop by itself; the loop condition looks at the stop flag
        // again.
        if (!task)
            continue;
        task->inThread = true;
        // On false the task has already been handed back as failed, so it must not be touched
        // here.
        if (!ensureOpen(task))
            break;
        if (task->type == sqlTaskStatements)
            runStatements(task);
        else
            runControl(task);
    }
    end();
}

void VornSqlThreadSession::begin()
{
    // A name still registered belongs to a thread of another connection
    // that has not ended yet; its connection is not this thread's to close.
    const QString base = m_worker.connectionName() + kThreadSuffix;
    m_name = base;
    // With base "shop_thr" the names tried are "shop_thr", "shop_thr_1", "shop_thr_2" and so on.
    // Adding a database under a taken name would replace the connection registered there.
    for (int n = 1; QSqlDatabase::contains(m_name); ++n)
        m_name = QStringLiteral("%1_%2").arg(base).arg(n);
    m_trace = m_state.trace;
    // The stop flag was cleared before the thread started: a stop asked
    // since then must hold.
    m_state.queue.restartIdleTimer();
    // This only registers the connection and sets its parameters; ensureOpen opens it when the
    // first task arrives.
    m_db = QSqlDatabase::addDatabase(m_state.params.text(&VornSqlParamValues::driverName), m_name);
    m_worker.setParamToDb(m_db);
}

// Opens the connection on demand, so a connection found closed before a later task is opened
// again.
bool VornSqlThreadSession::ensureOpen(structThrSql* task)
{
    if (!m_db.isOpen()) {
        if (m_db.open()) {
            const bool postgres = m_state.params.dbmsKind() == VornSqlConnectionParams::KindPostgres;
            m_worker.setThreadDriver(m_db.driver(), postgres ? VornSqlConnectionParams::postgresBackend(m_db) : 0);
            // The application name belongs to the server session, so a newly opened connection
            // must be given it again.
            m_sessionSet = false;
        } else {
            const QSqlError error = m_db.lastError();
            m_worker.setLastError(error);
            if (m_trace)
                emit m_worker.s_msg(__FILE__, __LINE__, "run",
                                    VORN_sqlThr::tr("не смог подключиться к БД '%1'").arg(error.text()), LogFailure);
            // The text is taken once, so the task in hand and all those waiting fail with the same
            // reason.
            const QString reason = vornSqlErrorText(error);
            handBackFailed(task, reason);
            while (structThrSql* waiting = m_state.queue.takeFirst())
                handBackFailed(waiting, reason);
            m_state.stop.storeRelaxed(VornSqlTaskQueue::kStopRequested);
            return false;
        }
    }
    if (!m_sessionSet && m_state.params.dbmsKind() == VornSqlConnectionParams::KindPostgres) {
        m_state.params.setPostgresAppName(m_db, QStringLiteral(" thr"));
        m_sessionSet = true;
    }
    return true;
}

void VornSqlThreadSession::runControl(structThrSql* task)
{
    switch (task->type) {
    case sqlTaskTransaction:
        // A begin while a transaction is open discards the earlier work instead of nesting.
        if (m_transactionOpen)
            m_db.rollback();
        m_transactionOpen = m_db.transaction();
        task->isOk = m_transactionOpen;
        // A new transaction makes an earlier loss irrelevant; a mark left standing could be
        // reported by an unrelated commit.
        m_state.transactionLost.storeRelaxed(0);
        break;
    case sqlTaskCommit:
        task->isOk = commitOrLost(task);
        break;
    case sqlTaskRollback:
        // With nothing open there is nothing to undo, and that counts as success.
        task->isOk = m_transactionOpen ? m_db.rollback() : true;
        m_transactionOpen = false;
        m_state.transactionLost.storeRelaxed(0);
        break;
    default:
        break;
    }
    // Handing back is the last use of a task on every path in this class.
    m_worker.handBack(task);
}

bool VornSqlThreadSession::commitOrLost(structThrSql* task)
{
    // The mark is read and cleared in one step, so a loss is reported once. If a thread ends
    // inside a transaction, the next run's first commit fails with lostTransactionError, and a
    // second commit control task succeeds.
    const bool lost = m_state.transactionLost.fetchAndStoreRelaxed(0) && !m_transactionOpen;
    const bool wasOpen = m_transactionOpen;
    m_transactionOpen = false;
    if (lost) {
        failStatement(task, lostTransactionError());
        return false;
    }
    // m_transactionOpen follows only transactions begun by a control task. A commit written as
    // text may end one begun by SQL text, so it goes to the driver in any case.
    return wasOpen || task->type == sqlTaskStatements ? m_db.commit() : true;
}

void VornSqlThreadSession::runStatements(structThrSql* task)
{
    for (int i = 0; i < task->sqls.size(); ++i) {
        task->index = i;
        const QString& statement = task->sqls.at(i);
        if (statement.isEmpty()) {
            emit m_worker.s_msg(__FILE__, __LINE__, "run", VORN_sqlThr::tr("пустой запрос"), LogFailure);
            task->isError = true;
            break;
        }
        if (m_trace)
            emit m_worker.s_msg(__FILE__, __LINE__, "run", QStringLiteral("sql='%1'").arg(statement), LogInfo);
        // A failed commit or rollback text does not stop the task; the statements after it still
        // run.
        if (runTransactionText(task, statement))
            continue;
        if (!executeStatement(task, statement, i))
            break;
    }
    m_state.queue.setIdle();
    m_worker.handBack(task);
}

bool VornSqlThreadSession::runTransactionText(structThrSql* task, const QString& statement)
{
    if (isStepText(statement, "commit")) {
        task->isOk = commitOrLost(task);
        return true;
    }
    if (isStepText(statement, "rollback")) {
        // Sent to the driver without looking at m_transactionOpen, unlike the control task, since
        // SQL text may have begun the transaction.
        task->isOk = m_db.rollback();
        m_transactionOpen = false;
        m_state.transactionLost.storeRelaxed(0);
        return true;
    }
    return false;
}

// Runs one statement and reads its rows; false when the task must stop here.
bool VornSqlThreadSession::executeStatement(structThrSql* task, const QString& statement, int index)
{
    if (statement.endsWith(kTimingMark))
        task->debug = true;
    task->query = new QSqlQuery(m_db);
    bool ok = false;
    if (task->isExec) {
        const QVariantList values = task->binds.value(index);
        if (VornSqlStatementText::procedureSqlCallsProcedure(statement, m_state.params.dbmsKind())
            && !VornSqlStatementText::isProcedureName(statement)) {
            delete task->query;
            task->query = nullptr;
            failStatement(task, VornSqlStatementText::badNameError(statement));
            // True lets the task go on: this statement is recorded as failed, and the next one
            // still runs.
            return true;
        }
        const QString text = m_worker.procedureSql(statement, values.size());
        if (task->query->prepare(text)) {
            for (const QVariant& value : values)
                VornSqlBindValues::add(*task->query, value);
            ok = task->query->exec();
        } else {
            m_worker.setLast(task);
            if (m_trace)
                emit m_worker.s_msg(__FILE__, __LINE__, "run",
                                    VORN_sqlThr::tr("не смог подготовить процедуру '%1' к выполнению\n%2").arg(statement, text),
                                    LogFailure);
        }
    } else {
        ok = task->query->exec(statement);
    }
    m_worker.setLast(task);
    const bool lost = m_state.params.isConnectionLost(task->query->lastError(), m_db);
    // Kept for end(), which gives it to the tasks still queued in place of the general stopped
    // text.
    if (lost)
        m_lostReason = vornSqlErrorText(task->query->lastError());
    // A statement whose rows cannot be read counts as failed, as one that
    // does not run.
    if (m_worker.detachSqlResult(task) && ok) {
        m_state.counters.sqlOk.ref();
    } else {
        m_state.counters.sqlEr.ref();
        task->isError = true;
    }
    if (lost) {
        // A broken connection ends the whole thread, not just this task.
        m_state.stop.storeRelaxed(VornSqlTaskQueue::kStopRequested);
        return false;
    }
    // A stop requested while the statement ran leaves the rest of the task's statements
    // unexecuted.
    return m_state.stop.loadRelaxed() != VornSqlTaskQueue::kStopRequested;
}

// A failure found outside the driver: counted and reported as the
// statement's result, so that it reaches the script as an error text.
void VornSqlThreadSession::failStatement(structThrSql* task, const QSqlError& error)
{
    structSqlResult result;
    result.index = task->index;
    result.error = error;
    task->results.append(result);
    task->isError = true;
    m_state.counters.sqlEr.ref();
    m_worker.setLastError(error);
}

// Fails a task as a whole through failText, without adding a result for any single statement as
// failStatement does.
void VornSqlThreadSession::handBackFailed(structThrSql* task, const QString& reason)
{
    task->isError = true;
    task->isOk = false;
    task->failText = reason;
    m_worker.handBack(task);
}

void VornSqlThreadSession::end()
{
    m_state.stop.storeRelaxed(VornSqlTaskQueue::kStopRequested);
    if (m_transactionOpen) {
        m_db.rollback();
        m_transactionOpen = false;
        // The mark outlives this session, so a commit in the next run can report the rollback.
        m_state.transactionLost.storeRelaxed(1);
    }
    m_worker.setLastError(m_db.lastError());
    // The worker must drop its driver pointer before the connection that owns the driver goes.
    m_worker.setThreadDriver(nullptr, 0);
    if (m_db.isOpen())
        m_db.close();
    // removeDatabase expects no QSqlDatabase object to refer to the connection any more, so this
    // copy is released first.
    m_db = QSqlDatabase();
    m_worker.dropQueued(m_lostReason.isEmpty() ? VORN_sqlThr::stoppedText() : m_lostReason);
    QSqlDatabase::removeDatabase(m_name);
}
