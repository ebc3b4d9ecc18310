/*
 * Moves the outcome of an executed query into a plain structSqlResult and lets go of the query.
 * detach() copies the error, counts and texts first, reads the rows and the insert id only when
 * there is no error, then deletes the query and appends the result to the task. An error met while
 * stepping through the rows lands in the same result, and the return value is worked out after
 * that.
 */
#include "vornsqlresultreader.h"

#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlRecord>

#include "structthrsql.h"
#include "vornsqlconnectionparams.h"
#include "vornsqltaskqueue.h"

bool VornSqlResultReader::detach(structThrSql* task, const QAtomicInt* stop, int driverKind)
{
    if (!task || !task->query)
        return false;
    QSqlQuery& query = *task->query;
    structSqlResult result;
    result.index = task->index;
    result.error = query.lastError();
    result.size = query.size();
    // Qt reports -1 when the number is unknown; clamping it to 0 keeps it from lowering the task's
    // sum in rowsAffected.
    result.numRowsAffected = qMax(0, query.numRowsAffected());
    result.executedQuery = query.executedQuery();
    result.lastQuery = query.lastQuery();
    if (query.driver() && result.error.type() == QSqlError::NoError) {
        readRows(query, result, stop);
        if (result.isCanceled)
            task->isError = true;
        readLastInsertId(query, result, driverKind);
    }
    // Clearing resets the query's error and texts, so this has to come after everything has been
    // copied.
    if (query.isActive()) {
        query.finish();
        query.clear();
    }
    delete task->query;
    task->query = nullptr;
    task->rowsAffected += result.numRowsAffected;
    const bool complete = result.error.type() == QSqlError::NoError && !result.isCanceled;
    // Appended on failure and cancellation too, so the caller can read the error from the last
    // result.
    task->results.append(result);
    return complete;
}

void VornSqlResultReader::readRows(QSqlQuery& query, structSqlResult& result, const QAtomicInt* stop)
{
    const QSqlRecord record = query.record();
    const int columns = record.count();
    for (int c = 0; c < columns; ++c) {
        structSqlFieldResult field;
        field.name = record.fieldName(c);
        // Before the first row is fetched there is no value to ask, so the type starts at 0 and
        // the row loop fills it in.
        field.type = query.isValid() ? query.value(c).userType() : 0;
        result.fields.append(field);
    }
    quint32 row = 0;
    for (bool more = query.first(); more; more = query.next(), ++row) {
        // Tested before any cell of the row is stored, so a cancelled result still has columns of
        // equal length.
        if (stop && stop->loadRelaxed() == VornSqlTaskQueue::kStopRequested) {
            result.isCanceled = true;
            return;
        }
        for (int c = 0; c < columns; ++c) {
            structSqlFieldResult& field = result.fields[c];
            const QVariant value = query.value(c);
            field.values.append(value);
            // Nulls do not affect the type: a column reading NULL, 5, 6 ends up with the integer
            // type, and one with nothing but nulls keeps its starting type.
            if (!value.isValid() || value.isNull())
                field.nullRows.append(row);
            else if (value.userType() != field.type)
                field.type = value.userType();
        }
    }
    // A step that fails after the first row ends the rows as if there were
    // no more; only the query's error tells them apart.
    if (query.lastError().isValid())
        result.error = query.lastError();
}

void VornSqlResultReader::readLastInsertId(QSqlQuery& query, structSqlResult& result, int driverKind)
{
    const QSqlDriver::DbmsType dbms = query.driver()->dbmsType();
    bool read = false;
    // Through ODBC the id is asked for only with the four listed systems, otherwise with any
    // system but PostgreSQL. Where hasLastInsertId is false, the converter gives scripts a null.
    if (driverKind == VornSqlConnectionParams::KindOdbc)
        read = dbms == QSqlDriver::MSSqlServer || dbms == QSqlDriver::MySqlServer
            || dbms == QSqlDriver::PostgreSQL || dbms == QSqlDriver::Sybase;
    else
        read = dbms != QSqlDriver::PostgreSQL;
    if (read) {
        result.lastInsertId = query.lastInsertId();
        result.hasLastInsertId = true;
    }
}
