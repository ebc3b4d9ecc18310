#ifndef VORNSQLNAMES_H
#define VORNSQLNAMES_H

#include <QSqlError>
#include <QVariantMap>

#include "vornloglevel.h"

class QSqlDriver;

// The name of an error type ("NoError" .. "UnknownError"); an empty text
// for any other value.
const char* type2str(QSqlError::ErrorType type);

// Every feature of a Qt SQL driver under its key, answered by `driver`.
QVariantMap vornSqlFeatureMap(const QSqlDriver* driver);

// The error report scripts read as `lastErrors`.
QVariantMap vornSqlErrorMap(const QSqlError& error);

// What a callback is given as the reason of a failure: the database's text,
// or the whole text when the database gave none (a lost or refused
// connection carries its text in the driver's part).
QString vornSqlErrorText(const QSqlError& error);

#endif
