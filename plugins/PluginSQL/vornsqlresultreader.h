#ifndef VORNSQLRESULTREADER_H
#define VORNSQLRESULTREADER_H

#include <QAtomicInt>

struct structSqlResult;
struct structThrSql;
class QSqlQuery;

// Reads an executed query of a task into a structSqlResult: every row into
// memory, then the query object is released. Runs in the thread that
// executed the statement and touches no script value.
class VornSqlResultReader
{
public:
    // `stop` (the worker's stop request, null for synchronous statements)
    // cuts the reading short between rows. True when the statement
    // succeeded and its rows were read completely.
    static bool detach(structThrSql* task, const QAtomicInt* stop, int driverKind);

private:
    static void readRows(QSqlQuery& query, structSqlResult& result, const QAtomicInt* stop);
    static void readLastInsertId(QSqlQuery& query, structSqlResult& result, int driverKind);
};

#endif
