#ifndef VORNSQLCONNECTIONPARAMS_H
#define VORNSQLCONNECTIONPARAMS_H

#include <QAtomicInt>
#include <QMutex>
#include <QString>

class QSqlDatabase;
class QSqlError;

// What a connection is opened with. Scripts write the values in their
// thread while the worker thread and other posts' counter listings read
// them, so every access goes through one lock and readers take copies.
struct VornSqlParamValues
{
    QString appName;
    QString driverName;
    QString databaseName;
    QString userName;
    QString password;
    QString hostName;
    QString connectOptions;
    QString connectionName;
    int port = -1;
};

class VornSqlConnectionParams
{
public:
    // Database kinds: Qt's DBMS types 1 to 8 and two of the plug-in's own.
    enum Kind { KindNone = 0, KindMySql = 2, KindPostgres = 3, KindOracle = 4, KindSybase = 5,
                KindSqlite = 6, KindInterbase = 7, KindDb2 = 8, KindOdbc = 9, KindMimer = 11 };

    VornSqlParamValues values() const;
    QString text(QString VornSqlParamValues::*field) const;
    void setText(QString VornSqlParamValues::*field, const QString& value);
    int port() const;
    void setPort(int port);

    static int kindOfDriver(const QString& driverName);
    int driverKind() const { return m_driverKind.loadRelaxed(); }
    int dbmsKind() const { return m_dbmsKind.loadRelaxed(); }

    // Whether a failed statement on `db` means the connection is gone: a
    // connection error, or a driver that closed the connection itself (the
    // PostgreSQL driver reports a lost server as a statement error). The
    // SQLite driver names every failed step a connection error, though a
    // file database has no connection to lose.
    bool isConnectionLost(const QSqlError& error, const QSqlDatabase& db) const;

    // Sets the kinds and copies the values into `db`.
    void applyTo(QSqlDatabase& db);
    // Names the session after the application on PostgreSQL, the value bound.
    bool setPostgresAppName(QSqlDatabase& db, const QString& suffix) const;
    // The server process of a PostgreSQL connection, 0 when unknown.
    static int postgresBackend(QSqlDatabase& db);
    // Asks the server, over `via`, to cancel what `backend` runs: Qt's
    // PostgreSQL driver cannot cancel a statement itself.
    static bool cancelPostgresBackend(QSqlDatabase& via, int backend);

    // The database name with connection-string passwords and the password
    // itself replaced, for counters and log lines.
    static QString maskedDatabase(const VornSqlParamValues& v);
    // "host:port", or the host alone without a port.
    static QString hostText(const VornSqlParamValues& v);
    // "host:port:database" of the messages about a closed connection.
    QString placeText() const;
    // Where an open connection points: host, the port when set, database.
    static QString openPlace(const QSqlDatabase& db);

    // A name no registered Qt connection has: "%1_%2" of driver and base,
    // else with a number from `number` on.
    static QString freeConnectionName(const QString& driverName, const QString& base, int number);
    // The name open() falls back to: "con_%1_sql_%2".
    static QString freeOpenName(const QString& driverName, int number);

private:
    mutable QMutex m_mutex;
    VornSqlParamValues m_values;
    QAtomicInt m_driverKind;
    QAtomicInt m_dbmsKind;
};

#endif
