/*
 * Starts a task's timer, gives a synchronous task its own query, and finishes a still active query
 * before deleting it.
 */
#include "structthrsql.h"

#include <QSqlDatabase>
#include <QSqlQuery>

structThrSql::structThrSql()
    : thisObject(false)
    , func(false)
    , result(false)
    , error(false)
{
    timer.start();
}

structThrSql::structThrSql(const QSqlDatabase& db)
    : structThrSql()
{
    query = new QSqlQuery(db);
}

structThrSql::~structThrSql()
{
    if (query && query->isActive()) {
        query->finish();
        query->clear();
    }
    delete query;
}
