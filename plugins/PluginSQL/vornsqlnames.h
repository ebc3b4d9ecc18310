#ifndef VORNSQLNAMES_H
#define VORNSQLNAMES_H

#include <QSqlError>
#include <QVariantMap>

class QSqlDriver;

// The name of an error type ("NoError" .. "UnknownError"); an empty text
// for any other value.
const char* type2str(QSqlError::ErrorType type);

// Every feature of a Qt SQL driver under its key, answered by `driver`.
QVariantMap vornSqlFeatureMap(const QSqlDriver* driver);

// The error report scripts read as `lastErrors`.
QVariantMap vornSqlErrorMap(const QSqlError& error);

#endif
