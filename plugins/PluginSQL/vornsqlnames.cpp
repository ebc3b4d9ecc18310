/*
 * Translates what Qt's SQL classes report into names, maps and texts for scripts. Two constant
 * tables supply the words: one is walked in full to build the feature map, the other is indexed by
 * the numeric error type and serves the error map through type2str. The functions share no mutable
 * state.
 */
#include "vornsqlnames.h"

#include <QSqlDriver>

namespace {

struct FeatureName {
    QSqlDriver::DriverFeature feature;
    const char* key;
};

const FeatureName kFeatures[] = {
    {QSqlDriver::Transactions, "Transactions"},
    {QSqlDriver::QuerySize, "QuerySize"},
    {QSqlDriver::BLOB, "BLOB"},
    {QSqlDriver::Unicode, "Unicode"},
    {QSqlDriver::PreparedQueries, "PreparedQueries"},
    {QSqlDriver::NamedPlaceholders, "NamedPlaceholders"},
    {QSqlDriver::PositionalPlaceholders, "PositionalPlaceholders"},
    {QSqlDriver::LastInsertId, "LastInsertId"},
    {QSqlDriver::BatchOperations, "BatchOperations"},
    {QSqlDriver::SimpleLocking, "SimpleLocking"},
    {QSqlDriver::LowPrecisionNumbers, "LowPrecisionNumbers"},
    {QSqlDriver::EventNotifications, "EventNotifications"},
    {QSqlDriver::FinishQuery, "FinishQuery"},
    {QSqlDriver::MultipleResultSets, "MultipleResultSets"},
    {QSqlDriver::CancelQuery, "CancelQuery"},
};

// The position in this table is the numeric value of QSqlError::ErrorType, NoError being 0 and
// UnknownError 4, so the order has to follow that enum.
const char* const kErrorTypes[] = {"NoError", "ConnectionError", "StatementError", "TransactionError", "UnknownError"};

} // namespace

const char* type2str(QSqlError::ErrorType type)
{
    const int index = int(type);
    return index >= 0 && index < int(std::size(kErrorTypes)) ? kErrorTypes[index] : "";
}

QVariantMap vornSqlFeatureMap(const QSqlDriver* driver)
{
    QVariantMap map;
    // A null driver answers false for each feature, so the map has the same keys with or without
    // one.
    for (const FeatureName& f : kFeatures)
        map.insert(QLatin1String(f.key), driver && driver->hasFeature(f.feature));
    return map;
}

QVariantMap vornSqlErrorMap(const QSqlError& error)
{
    const char* name = type2str(error.type());
    // A value outside the table, such as 7, reads "UnknownError (7)".
    const QString typeStr = *name ? QLatin1String(name)
                                  : QStringLiteral("UnknownError (%1)").arg(int(error.type()));
    // A native code that is not a decimal number, such as "42P01", leaves "number" at 0.
    return {
        {QStringLiteral("driverText"), error.driverText()},
        {QStringLiteral("databaseText"), error.databaseText()},
        {QStringLiteral("type"), int(error.type())},
        {QStringLiteral("typeStr"), typeStr},
        {QStringLiteral("number"), error.nativeErrorCode().toInt()},
        {QStringLiteral("text"), error.text()},
        {QStringLiteral("isValid"), error.isValid() ? 1 : 0},
    };
}

QString vornSqlErrorText(const QSqlError& error)
{
    const QString database = error.databaseText();
    return database.isEmpty() ? error.text() : database;
}
