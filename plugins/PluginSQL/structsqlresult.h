#ifndef STRUCTSQLRESULT_H
#define STRUCTSQLRESULT_H

#include <QList>
#include <QSqlError>
#include <QString>
#include <QVariant>

#include "structsqlfieldresult.h"

// The result of one executed statement, with every row read.
struct structSqlResult
{
    QSqlError error;
    QList<structSqlFieldResult> fields;
    QVariant lastInsertId;
    QString executedQuery;
    QString lastQuery;
    // Index of the statement in its task.
    int index = 0;
    int size = -1;
    int numRowsAffected = 0;
    bool hasLastInsertId = false;
    // Reading stopped early because the worker was asked to stop.
    bool isCanceled = false;
};

#endif
