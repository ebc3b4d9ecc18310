/*
 * Checks how connection settings are interpreted and shown, and when an error counts as a lost
 * connection, without needing a database server. Where a real connection is needed, SQLite stands
 * in, opened in memory if at all. Qt keeps connections in a registry shared by the whole process,
 * so each test that adds some removes them again and the next one starts with their names free.
 */
#include <QSqlDatabase>
#include <QSqlError>
#include <QtTest>

#include "vornsqlconnectionparams.h"

class tst_VornSqlConnectionParams : public QObject
{
    Q_OBJECT
private slots:
    void driverNamesAreMatchedWithoutCase();
    void freeNamesSkipRegisteredConnections();
    void maskedDatabase_data();
    void maskedDatabase();
    void placeShowsTheUnsetPort();
    void appliedValues();
    void lostConnections();
};

void tst_VornSqlConnectionParams::driverNamesAreMatchedWithoutCase()
{
    QCOMPARE(VornSqlConnectionParams::kindOfDriver(QStringLiteral("qpsql")), int(VornSqlConnectionParams::KindPostgres));
    QCOMPARE(VornSqlConnectionParams::kindOfDriver(QStringLiteral("QSQLITE2")), int(VornSqlConnectionParams::KindSqlite));
    // The whole name has to match: neither a bare first letter nor a known name with an extra
    // digit is accepted, although QSQLITE2 is a known name of its own.
    QCOMPARE(VornSqlConnectionParams::kindOfDriver(QStringLiteral("Q")), int(VornSqlConnectionParams::KindNone));
    QCOMPARE(VornSqlConnectionParams::kindOfDriver(QStringLiteral("QPSQL7")), int(VornSqlConnectionParams::KindNone));
}

void tst_VornSqlConnectionParams::freeNamesSkipRegisteredConnections()
{
    // The doubled underscore is reduced to one, and the number 4 is not used because the plain
    // name is still free.
    QCOMPARE(VornSqlConnectionParams::freeConnectionName(QStringLiteral("QSQLITE"), QStringLiteral("a__b"), 4),
             QStringLiteral("QSQLITE_a_b"));
    // With the plain name and the one numbered 4 both taken, the search counts on from the given
    // number and ends at 5.
    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("QSQLITE_x"));
    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("QSQLITE_4_x"));
    QCOMPARE(VornSqlConnectionParams::freeConnectionName(QStringLiteral("QSQLITE"), QStringLiteral("x"), 4),
             QStringLiteral("QSQLITE_5_x"));
    // Names of this form carry a number from the start: 7 is taken, so 8 is returned.
    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("con_QSQLITE_sql_7"));
    QCOMPARE(VornSqlConnectionParams::freeOpenName(QStringLiteral("QSQLITE"), 7), QStringLiteral("con_QSQLITE_sql_8"));
    // connectionNames() returns a list of its own, so removing connections inside the loop does
    // not disturb the iteration.
    for (const QString& name : QSqlDatabase::connectionNames())
        QSqlDatabase::removeDatabase(name);
}

void tst_VornSqlConnectionParams::maskedDatabase_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("shown");
    QTest::newRow("nothing secret") << "orders" << "pw" << "orders";
    // Masking stops at the semicolon, so the settings after the password stay readable.
    QTest::newRow("PWD key") << "UID=u;PWD=abc;X=1" << "" << "UID=u;PWD=****;X=1";
    QTest::newRow("password key first") << "password=abc;host=h" << "" << "password=****;host=h";
    // The key is found regardless of case and of a space before the equals sign, and its spelling
    // is kept. The value may also run to the end of the text.
    QTest::newRow("key in another case") << "Pwd =abc" << "" << "Pwd =****";
    // Apart from the keys, the password set in the parameters is masked wherever it occurs, even
    // inside a file name.
    QTest::newRow("the password anywhere") << "file_pw_x.db" << "pw" << "file_****_x.db";
    QTest::newRow("no empty password to replace") << "file.db" << "" << "file.db";
}

void tst_VornSqlConnectionParams::maskedDatabase()
{
    // The names fetched must equal the column names declared in maskedDatabase_data().
    QFETCH(QString, database);
    QFETCH(QString, password);
    QFETCH(QString, shown);
    VornSqlParamValues v;
    v.databaseName = database;
    v.password = password;
    QCOMPARE(VornSqlConnectionParams::maskedDatabase(v), shown);
}

void tst_VornSqlConnectionParams::placeShowsTheUnsetPort()
{
    VornSqlConnectionParams params;
    params.setText(&VornSqlParamValues::hostName, QStringLiteral("h"));
    params.setText(&VornSqlParamValues::databaseName, QStringLiteral("d"));
    // A port that was not set appears as -1, the value QSqlDatabase also uses for no port.
    QCOMPARE(params.placeText(), QStringLiteral("h:-1:d"));
    params.setPort(5433);
    QCOMPARE(params.placeText(), QStringLiteral("h:5433:d"));
}

void tst_VornSqlConnectionParams::appliedValues()
{
    VornSqlConnectionParams params;
    params.setText(&VornSqlParamValues::driverName, QStringLiteral("QSQLITE"));
    params.setText(&VornSqlParamValues::databaseName, QStringLiteral(":memory:"));
    params.setText(&VornSqlParamValues::hostName, QStringLiteral("h"));
    // A port of 0 counts as not set: the check below expects the connection to keep its own -1.
    params.setPort(0);
    {
        // The inner block destroys db before removeDatabase() is called; Qt warns that the
        // connection is still in use if a handle is alive then.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("applied"));
        params.applyTo(db);
        QCOMPARE(params.driverKind(), int(VornSqlConnectionParams::KindSqlite));
        QCOMPARE(params.dbmsKind(), int(VornSqlConnectionParams::KindSqlite));
        QCOMPARE(db.hostName(), QStringLiteral("h"));
        QCOMPARE(db.port(), -1);
        QCOMPARE(db.databaseName(), QStringLiteral(":memory:"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("applied"));
}

void tst_VornSqlConnectionParams::lostConnections()
{
    VornSqlConnectionParams params;
    // A default-constructed handle is not open. For such a handle an error of either type counts
    // as a loss, but the absence of an error does not.
    QSqlDatabase closed;
    const QSqlError connection(QStringLiteral("d"), QStringLiteral("b"), QSqlError::ConnectionError);
    const QSqlError statement(QStringLiteral("d"), QStringLiteral("b"), QSqlError::StatementError);
    QVERIFY(params.isConnectionLost(connection, closed));
    QVERIFY(params.isConnectionLost(statement, closed));
    QVERIFY(!params.isConnectionLost(QSqlError(), closed));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("lost"));
        db.setDatabaseName(QStringLiteral(":memory:"));
        QVERIFY(db.open());
        params.setText(&VornSqlParamValues::driverName, QStringLiteral("QSQLITE"));
        params.applyTo(db);
        // On an open SQLite connection not even an error of the connection type counts as a loss,
        // so the error type alone does not decide.
        QVERIFY(!params.isConnectionLost(connection, db));
        QVERIFY(!params.isConnectionLost(statement, db));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("lost"));
}

// This main creates a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(tst_VornSqlConnectionParams)
#include "tst_vornsqlconnectionparams.moc"
