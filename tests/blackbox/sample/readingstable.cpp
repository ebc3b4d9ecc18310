/*
 * Reads and locks one SQLite file through two named connections. The lock lives in a transaction
 * on the second, so rows() can still read through the first while it is held. Failures leave their
 * text in m_error, which later successes do not clear.
 */
#include "readingstable.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

ReadingsTable::ReadingsTable(const QString& path)
    : m_path(path)
    , m_reader(QUuid::createUuid().toString())
    , m_locker(QUuid::createUuid().toString())
{
    // Random names keep several tables in one process from replacing each other's connections.
    for (const QString& name : {m_reader, m_locker}) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(m_path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    }
}

ReadingsTable::~ReadingsTable()
{
    for (const QString& name : {m_reader, m_locker}) {
        // False keeps a closed connection from being opened just to be closed. The handle is a
        // temporary that ends with this statement, before removeDatabase() needs the connection
        // unused.
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
}

QList<Reading> ReadingsTable::rows()
{
    QList<Reading> rows;
    // The first use opens the connection; the constructor only describes it.
    QSqlDatabase db = QSqlDatabase::database(m_reader);
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("select id, taken_at, registers from readings order by id"))) {
        m_error = query.lastError().text();
        return rows;
    }
    while (query.next()) {
        Reading reading;
        reading.id = query.value(0).toLongLong();
        reading.time = query.value(1).toLongLong();
        for (const QJsonValue& value : QJsonDocument::fromJson(query.value(2).toByteArray()).array())
            reading.registers << value.toInt(-1);
        rows << reading;
    }
    return rows;
}

// An exclusive transaction: in the write-ahead log mode the sample uses,
// other programs may still read but none may write until it ends.
bool ReadingsTable::lock()
{
    return run(m_locker, QStringLiteral("begin exclusive"));
}

bool ReadingsTable::unlock()
{
    // A transaction belongs to its connection, so the commit has to go through the one that began
    // it.
    return run(m_locker, QStringLiteral("commit"));
}

bool ReadingsTable::run(const QString& connection, const QString& statement)
{
    QSqlQuery query(QSqlDatabase::database(connection));
    if (query.exec(statement))
        return true;
    m_error = query.lastError().text();
    return false;
}
