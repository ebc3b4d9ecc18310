#ifndef VORNSQLNAMES_H
#define VORNSQLNAMES_H

#include <QSqlError>
#include <QVariantMap>

class QSqlDriver;

// The levels of the reports sent to the host through s_msg; the host writes
// a report when its level is at most the log threshold, and errors always.
enum VornSqlLogLevel : int {
    SqlLogError = -1,
    SqlLogWarning = 0,
    SqlLogTraffic = 1,
    SqlLogDebug = 2,
    SqlLogDetail = 5,
};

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
