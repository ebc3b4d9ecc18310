/*
 * Runs one statement in the calling thread, from the script's text to the script's result. query()
 * executes the text as given, while exec() checks and converts the values, builds the call,
 * prepares it and binds. Both record the executed task as the last one and then part ways:
 * complete() reads the rows and hands the task on, fail() counts, reports and, if the connection
 * is gone, closes it. A failed statement gives the script false.
 */
#include "vornsqlsyncstatement.h"

#include <QSqlQuery>
#include <QTextCodec>

#include "vorn_sql_thread.h"
#include "vornsqlconnectionstate.h"
#include "vornsqlbindvalues.h"
#include "vornsqlcompletion.h"
#include "vornsqlnames.h"
#include "vornsqlstatementtext.h"
#include "vorntrace.h"

namespace {

const QLatin1String kTimingMark("--");

} // namespace

VornSqlSyncStatement::VornSqlSyncStatement(VORN_sqlThr& worker, VornSqlConnectionState& state)
    : m_worker(worker)
    , m_state(state)
{
}

void VornSqlSyncStatement::mark(const char* stage)
{
    // The stopwatch is started only for a text ending in the timing mark, so for other statements
    // each mark() call does nothing.
    if (!m_stopwatch.isValid())
        return;
    const float ms = float(m_stopwatch.nsecsElapsed()) / 1000000.0f;
    emit m_worker.s_msg(__FILE__, __LINE__, "query",
                        QStringLiteral("%1 ms %2").arg(double(ms), 0, 'f', 3).arg(QLatin1String(stage)), LogError);
}

QScriptValue VornSqlSyncStatement::query(const QString& sql)
{
    // Checked before clearSqlResult(), so a call without an open connection returns before that
    // clearing.
    if (!m_worker.connectionOpen("query"))
        return QScriptValue(false);
    m_worker.clearSqlResult();
    if (m_state.trace) {
        emit m_worker.s_msg(__FILE__, __LINE__, "query", QStringLiteral("sql='%1'").arg(sql), LogInfo);
        // The round trip through the codec shows the text as it survives that encoding; characters
        // the codec lacks come out replaced.
        if (QTextCodec* codec = m_state.codec)
            emit m_worker.s_msg(__FILE__, __LINE__, "query",
                                QStringLiteral("sql='%1'").arg(codec->toUnicode(codec->fromUnicode(sql))), LogInfo);
    }
    // A trailing "--" opens an empty SQL comment, so the mark can stay in the text that is
    // executed.
    const bool timing = sql.endsWith(kTimingMark);
    if (timing)
        m_stopwatch.start();
    mark("create struct");
    auto* task = new structThrSql(m_state.db);
    task->debug = timing;
    mark("create finish");
    mark("query start");
    const bool ok = task->query->exec(sql);
    mark("query finish");
    m_worker.setLast(task);
    if (ok)
        return complete(task, sql, true);
    // Copied out first, because the query is reached through the task and the task is deleted
    // next.
    const QSqlError error = task->query->lastError();
    delete task;
    return fail(error, sql, true);
}

QScriptValue VornSqlSyncStatement::exec(const QString& proc, const QScriptValue& asql)
{
    if (!m_worker.connectionOpen("exec"))
        return QScriptValue(false);
    m_worker.clearSqlResult();
    const QList<QScriptValue> given = VornSqlBindValues::indexed(asql);
    // The depth is checked on the raw script values, before toVariants() has to walk through them.
    if (!VornSqlBindValues::withinNesting(given)) {
        m_worker.setLastError(VornSqlBindValues::tooDeepError());
        emit m_worker.s_msg(__FILE__, __LINE__, "exec", m_worker.lastError(), LogFailure);
        return QScriptValue(false);
    }
    const QVariantList values = VornSqlBindValues::toVariants(given);
    const int kind = m_state.params.driverKind();
    const bool trace = m_state.trace;
    // Only a text that will follow a call head must be an identifier: "shop.add_item" passes and
    // "add_item x" is refused. A statement head such as "INSERT INTO t VALUES" skips the name
    // check.
    if (VornSqlStatementText::execCallsProcedure(proc, kind) && !VornSqlStatementText::isProcedureName(proc)) {
        m_worker.setLastError(VornSqlStatementText::badNameError(proc));
        emit m_worker.s_msg(__FILE__, __LINE__, "exec", m_worker.lastError(), LogFailure);
        return QScriptValue(false);
    }
    const QString text = VornSqlStatementText::execText(proc, values.size(), kind);
    auto* task = new structThrSql(m_state.db);
    if (!task->query->prepare(text)) {
        m_worker.setLast(task);
        if (trace)
            emit m_worker.s_msg(__FILE__, __LINE__, "exec",
                                VORN_sqlThr::tr("не смог подготовить процедуру '%1' к выполнению\n%2").arg(proc, text),
                                LogFailure);
        delete task;
        return QScriptValue(false);
    }
    // The names must match those written by placeholders(), which also count from 0. The trace
    // counts from 1, so ":a0" is logged as bind 1.
    for (int i = 0; i < values.size(); ++i) {
        VornSqlBindValues::bind(*task->query, QStringLiteral(":a%1").arg(i), values.at(i));
        if (trace)
            emit m_worker.s_msg(__FILE__, __LINE__, "exec",
                                QStringLiteral("sql bind %1 value:  type=%2").arg(i + 1).arg(QLatin1String(values.at(i).typeName())),
                                LogInfo);
    }
    const bool ok = task->query->exec();
    m_worker.setLast(task);
    if (ok)
        return complete(task, text, false);
    const QSqlError error = task->query->lastError();
    delete task;
    return fail(error, text, false);
}

// Takes over the task: it is deleted here when reading fails and passed to completeSync()
// otherwise, so callers must not touch it afterwards.
QScriptValue VornSqlSyncStatement::complete(structThrSql* task, const QString& statement, bool isQuery)
{
    if (!m_worker.detachSqlResult(task)) {
        // The last result carries the error met while reading, and it is copied before the task
        // goes. Without any result a default QSqlError stands in.
        const QSqlError error = task->results.isEmpty() ? QSqlError() : task->results.last().error;
        delete task;
        // setLast() ran before the rows were read, so an error found during reading has to be
        // recorded separately.
        m_worker.setLastError(error);
        return fail(error, statement, isQuery);
    }
    // Counted only once the rows are in memory; a statement whose reading fails is counted in
    // sqlEr by fail() instead.
    m_state.counters.sqlOk.ref();
    return VornSqlCompletion(m_worker, m_state).completeSync(task);
}

QScriptValue VornSqlSyncStatement::fail(const QSqlError& error, const QString& statement, bool isQuery)
{
    m_state.counters.sqlEr.ref();
    VORN_TRACE << int(error.type()) << type2str(error.type());
    QString text;
    // The two-argument arg() fills both places in one pass, so a "%2" inside the statement itself,
    // as in a LIKE pattern, is left alone.
    if (isQuery)
        text = m_state.trace ? VORN_sqlThr::tr("ошибка выполнения: '%1'\n%2").arg(statement.trimmed(), error.text().trimmed())
                                : VORN_sqlThr::tr("ошибка выполнения: '%1'").arg(error.text().trimmed());
    else
        text = VORN_sqlThr::tr("ошибка выполнения: '%1'").arg(error.text())
            + (m_state.trace ? QLatin1Char('\n') + statement : QString());
    emit m_worker.s_msg(__FILE__, __LINE__, isQuery ? "query" : "exec", text, LogFailure);
    if (m_state.params.isConnectionLost(error, m_state.db)) {
        const QString lastQuery = m_worker.lastQuery();
        m_worker.close(true);
        // The close clears the last statement; the script still needs to
        // learn why its connection went away.
        QMutexLocker lock(&m_state.mutexLast);
        m_state.lastQuery = lastQuery;
        m_state.lastError = error;
    }
    return QScriptValue(false);
}
