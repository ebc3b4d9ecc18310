#ifndef STRUCTSQLFIELDRESULT_H
#define STRUCTSQLFIELDRESULT_H

#include <QList>
#include <QString>
#include <QVariant>

// One column of a statement's result, read into memory in the thread that
// ran the statement.
struct structSqlFieldResult
{
    QString name;
    // The type of the last non-null value read; 0 while none was.
    int type = 0;
    QVariantList values;
    // Rows (from 0) whose value was null or invalid, ascending.
    QList<quint32> nullRows;
};

#endif
