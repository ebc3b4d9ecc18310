/*
 * Keeps the settings of a connection under one lock and carries them into a QSqlDatabase. applyTo
 * copies the settings and derives the driver kind and the DBMS kind; isConnectionLost relies on
 * the driver kind, so it gives a meaningful answer only after applyTo. The remaining functions
 * talk to a PostgreSQL server about its session, build texts for logs and counters with passwords
 * masked, and look for unused Qt connection names.
 */
#include "vornsqlconnectionparams.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

namespace {

struct DriverKind {
    const char* name;
    int kind;
};

// Names are compared whole and without regard to case. A driver missing here gets KindNone.
const DriverKind kDriverKinds[] = {
    {"QMYSQL", VornSqlConnectionParams::KindMySql},
    {"QPSQL", VornSqlConnectionParams::KindPostgres},
    {"QOCI", VornSqlConnectionParams::KindOracle},
    {"QTDS", VornSqlConnectionParams::KindSybase},
    {"QSQLITE", VornSqlConnectionParams::KindSqlite},
    {"QSQLITE2", VornSqlConnectionParams::KindSqlite},
    {"QIBASE", VornSqlConnectionParams::KindInterbase},
    {"QFIREBIRD", VornSqlConnectionParams::KindInterbase},
    {"QDB2", VornSqlConnectionParams::KindDb2},
    {"QODBC", VornSqlConnectionParams::KindOdbc},
    {"QMIMER", VornSqlConnectionParams::KindMimer},
};

// The DBMS types a driver reports that the kinds share.
constexpr int kFirstDbmsType = 1;
constexpr int kLastDbmsType = 8;

const QString kMask = QStringLiteral("****");

// Joining can put two underscores together: driver QPSQL and base _x give QPSQL__x, which becomes
// QPSQL_x.
QString withoutDoubleUnderscores(QString name)
{
    return name.replace(QLatin1String("__"), QLatin1String("_"));
}

} // namespace

// One lock for the whole copy, so that its fields belong together; several calls of text() could
// mix old and new settings.
VornSqlParamValues VornSqlConnectionParams::values() const
{
    QMutexLocker lock(&m_mutex);
    return m_values;
}

// The member pointer picks the field, so one locked accessor serves all the strings, as in
// text(&VornSqlParamValues::appName).
QString VornSqlConnectionParams::text(QString VornSqlParamValues::*field) const
{
    QMutexLocker lock(&m_mutex);
    return m_values.*field;
}

void VornSqlConnectionParams::setText(QString VornSqlParamValues::*field, const QString& value)
{
    QMutexLocker lock(&m_mutex);
    m_values.*field = value;
}

int VornSqlConnectionParams::port() const
{
    QMutexLocker lock(&m_mutex);
    return m_values.port;
}

void VornSqlConnectionParams::setPort(int port)
{
    QMutexLocker lock(&m_mutex);
    m_values.port = port;
}

int VornSqlConnectionParams::kindOfDriver(const QString& driverName)
{
    if (driverName.size() < 2)
        return KindNone;
    for (const DriverKind& d : kDriverKinds) {
        if (driverName.compare(QLatin1String(d.name), Qt::CaseInsensitive) == 0)
            return d.kind;
    }
    return KindNone;
}

bool VornSqlConnectionParams::isConnectionLost(const QSqlError& error, const QSqlDatabase& db) const
{
    // Tested first, so that a database that is not open does not count as lost when nothing has
    // failed.
    if (error.type() == QSqlError::NoError)
        return false;
    return (error.type() == QSqlError::ConnectionError && driverKind() != KindSqlite) || !db.isOpen();
}

void VornSqlConnectionParams::applyTo(QSqlDatabase& db)
{
    // Works on a copy, so the lock is not held during the driver calls below.
    const VornSqlParamValues v = values();
    const int kind = kindOfDriver(v.driverName);
    int dbms = kind;
    if (kind == KindOdbc) {
        // ODBC tells the DBMS behind it only through its driver.
        const int reported = db.driver() ? int(db.driver()->dbmsType()) : 0;
        // A reported 3 becomes KindPostgres; 0 or a number above 8 becomes KindNone. For drivers
        // other than ODBC both kinds are the same number.
        dbms = reported >= kFirstDbmsType && reported <= kLastDbmsType ? reported : KindNone;
    }
    m_driverKind.storeRelaxed(kind);
    m_dbmsKind.storeRelaxed(dbms);
    // Empty options and a port of 0 or less, such as the initial -1, are not passed on, which
    // leaves what `db` already has.
    if (!v.connectOptions.isEmpty())
        db.setConnectOptions(v.connectOptions);
    db.setHostName(v.hostName);
    if (v.port > 0)
        db.setPort(v.port);
    db.setDatabaseName(v.databaseName);
    db.setUserName(v.userName);
    db.setPassword(v.password);
}

// True also when no application name is set, as there is nothing to do then. False means one of
// the statements failed.
bool VornSqlConnectionParams::setPostgresAppName(QSqlDatabase& db, const QString& suffix) const
{
    const QString appName = text(&VornSqlParamValues::appName);
    if (appName.isEmpty())
        return true;
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SET client_encoding = 'UTF8'")))
        return false;
    // SET takes no placeholders, so the name goes through set_config, where it can be bound. The
    // last argument, false, makes it last for the session and not just the transaction.
    if (!query.prepare(QStringLiteral("SELECT set_config('application_name', ?, false)")))
        return false;
    query.addBindValue(appName + suffix);
    return query.exec();
}

int VornSqlConnectionParams::postgresBackend(QSqlDatabase& db)
{
    QSqlQuery query(db);
    return query.exec(QStringLiteral("SELECT pg_backend_pid()")) && query.next() ? query.value(0).toInt() : 0;
}

bool VornSqlConnectionParams::cancelPostgresBackend(QSqlDatabase& via, int backend)
{
    // `via` has to be another connection than the busy one, which is still occupied by its
    // statement. True says that the request was executed; the server's answer in the row is not
    // read.
    QSqlQuery query(via);
    if (!query.prepare(QStringLiteral("SELECT pg_cancel_backend(?)")))
        return false;
    query.addBindValue(backend);
    return query.exec();
}

QString VornSqlConnectionParams::maskedDatabase(const VornSqlParamValues& v)
{
    // ODBC and similar drivers take whole connection strings as the database.
    static const QRegularExpression secret(QStringLiteral("((?:^|;)\\s*(?:pwd|password)\\s*=)[^;]*"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString text = v.databaseName;
    text.replace(secret, QStringLiteral("\\1") + kMask);
    // The check is needed because replacing an empty string would insert the mask between all the
    // characters.
    if (!v.password.isEmpty())
        text.replace(v.password, kMask);
    return text;
}

QString VornSqlConnectionParams::hostText(const VornSqlParamValues& v)
{
    return v.port > 0 ? QStringLiteral("%1:%2").arg(v.hostName).arg(v.port) : v.hostName;
}

QString VornSqlConnectionParams::placeText() const
{
    const VornSqlParamValues v = values();
    return QStringLiteral("%1:%2:%3").arg(v.hostName).arg(v.port).arg(maskedDatabase(v));
}

QString VornSqlConnectionParams::openPlace(const QSqlDatabase& db)
{
    // Filled from the open connection and not from the stored settings, which a script may have
    // changed since. maskedDatabase reads just these two fields.
    VornSqlParamValues v;
    v.databaseName = db.databaseName();
    v.password = db.password();
    const QString database = maskedDatabase(v);
    return db.port() > 0 ? QStringLiteral("%1:%2:%3").arg(db.hostName()).arg(db.port()).arg(database)
                         : QStringLiteral("%1:%2").arg(db.hostName(), database);
}

QString VornSqlConnectionParams::freeConnectionName(const QString& driverName, const QString& base, int number)
{
    // For QPSQL, main and 1 the names tried are QPSQL_main, QPSQL_1_main, QPSQL_2_main and so on.
    // The name is checked but not registered; that is left to the caller.
    QString name = withoutDoubleUnderscores(QStringLiteral("%1_%2").arg(driverName, base));
    for (int n = number; QSqlDatabase::contains(name); ++n)
        name = withoutDoubleUnderscores(QStringLiteral("%1_%2_%3").arg(driverName).arg(n).arg(base));
    return name;
}

QString VornSqlConnectionParams::freeOpenName(const QString& driverName, int number)
{
    QString name;
    // The empty name forces the first pass, so the number is always part of the result, as in
    // con_QPSQL_sql_1.
    for (int n = number; name.isEmpty() || QSqlDatabase::contains(name); ++n)
        name = QStringLiteral("con_%1_sql_%2").arg(driverName).arg(n);
    return name;
}
