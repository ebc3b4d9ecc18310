/*
 * Evaluates short scripts against a VORN_SQL object and compares what the script gets back with
 * literal expectations. Qt Test runs init() before and cleanup() after every test function and
 * every data row, so a script creates its own connection with lite() and its own tables. Several
 * results are usually joined into one string and compared in a single step, so the order inside an
 * array is also the order in which its calls run. Failures are read from three places: the false a
 * call returns, the error properties of the connection, and the host's log.
 */
#include <QSqlDatabase>
#include <QtTest>

#include "sqlposthost.h"

// One connection on SQLite files in the script thread: opening, naming,
// closing, synchronous statements and their result objects, tables,
// features, errors and notification bookkeeping without driver support.
class tst_VornSql : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void openAndClose();
    void failedOpenIsCountedAndUnregistered();
    void connectionNaming_data();
    void connectionNaming();
    void renamingAnOpenConnectionThrows();
    void openTakesAFreeNameWhenTaken();
    void resultObjectLayout();
    void nullCells_data();
    void nullCells();
    void statementWithoutRows();
    void columnsNamedLikeFixedKeys();
    void failingStatement();
    void failingRowReadIsAFailure();
    void timingMarkWritesStages();
    void execOfOneArgumentIsQuery();
    void procedureNamesMustBeIdentifiers_data();
    void procedureNamesMustBeIdentifiers();
    void statementHeadsBindValues_data();
    void statementHeadsBindValues();
    void deeplyNestedValuesAreRefused();
    void newStatementEmptiesTheFormerResult();
    void tableLists();
    void featuresAndDrivers();
    void errorMapAfterClose();
    void transactionsOnTheScriptConnection();
    void notificationNamesAreKept();
    void tableChangeNotifications();
    void closedConnectionRefusesQuietly();

private:
    // The result is the value of the code's last expression, which is why many snippets end in a
    // bare expression after their statements.
    QScriptValue run(const QString& code) { return m_sql.run(code); }
    // An array joined by the script shows null, undefined and the empty string alike as nothing
    // between two commas.
    QString text(const QString& code) { return run(code).toString(); }

    SqlPostHost m_sql;
};

void tst_VornSql::init()
{
    // A failed check in init() makes Qt Test skip the test function, so no script runs against a
    // host that did not start.
    QVERIFY(m_sql.start());
    // for-in visits enumerable names only, so keys() tells the visible members of an object from
    // those that can be read but are not listed.
    run(QStringLiteral("function keys(o) { var k = []; for (var n in o) k.push(n); return k.join(); }"));
}

void tst_VornSql::cleanup()
{
    m_sql.stop();
}

void tst_VornSql::openAndClose()
{
    run(QStringLiteral("var opened = 0, closed = 0; var db = lite();"
                       "db.opened.connect(function () { ++opened }); db.closed.connect(function () { ++closed });"));
    // Closing a connection that was not opened answers false; the counters at the end show that it
    // is not counted either.
    QCOMPARE(run(QStringLiteral("db.close()")).toBool(), false);
    // The elements are evaluated from left to right, so the second open() meets an open
    // connection: it answers true, yet the opened signal has come only once.
    QCOMPARE(text(QStringLiteral("[db.open(), db.isOpen, db.isValid, db.open(), opened].join()")),
             QStringLiteral("true,true,true,true,1"));
    // Leaves an error and a statement text behind, so that the two empty values at the end of the
    // next comparison show close() clearing them.
    run(QStringLiteral("db.query('select nonsense')"));
    QVERIFY(!text(QStringLiteral("db.lastError")).isEmpty());
    QCOMPARE(text(QStringLiteral("[db.close(), db.isOpen, db.isValid, closed, db.lastError, db.lastQuery].join()")),
             QStringLiteral("true,false,false,1,,"));
    // One each: the refused close and the repeated open changed no counter.
    QCOMPARE(text(QStringLiteral("var c = db.counters(); [c.cnt_open, c.cnt_opened, c.cnt_closed].join()")),
             QStringLiteral("1,1,1"));
}

void tst_VornSql::failedOpenIsCountedAndUnregistered()
{
    // The good file name is kept for the second attempt. SQLite creates a missing file but not a
    // missing folder, so the path below "none" cannot be opened.
    run(QStringLiteral("var db = lite('f'); var good = db.databaseName;"
                       "db.databaseName = '%1/none/x.db';").arg(SqlPostHost::path(QStringLiteral("data"))));
    QCOMPARE(run(QStringLiteral("db.open()")).toBool(), false);
    QVERIFY(!text(QStringLiteral("db.lastError")).isEmpty());
    // A name left in Qt's connection registry after the failure would still count as taken.
    QVERIFY(!QSqlDatabase::contains(text(QStringLiteral("db.connectionName"))));
    // cnt_open counts attempts and cnt_opened successes: the failed open plus this one gives 2 and
    // 1.
    QCOMPARE(text(QStringLiteral("db.databaseName = good; [db.open(), db.counters().cnt_open, db.counters().cnt_opened].join()")),
             QStringLiteral("true,2,1"));
    // String() tells a real false from undefined, which toBool() would not.
    QCOMPARE(text(QStringLiteral("var u = new VORN_SQL(); u.driverName = 'QNOPE'; String(u.open())")), QStringLiteral("false"));
}

void tst_VornSql::connectionNaming_data()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("connectionName");
    // The name read back is the driver, an underscore and the given name with runs of underscores
    // folded: "a__b" becomes "QPSQL_a_b". An empty name is replaced by "sql", and without a driver
    // the leading underscore remains.
    QTest::newRow("doubled underscores fold") << "QPSQL" << "a__b" << "QPSQL_a_b";
    QTest::newRow("empty name") << "QPSQL" << "" << "QPSQL_sql";
    QTest::newRow("no driver yet") << "" << "" << "_sql";
}

void tst_VornSql::connectionNaming()
{
    QFETCH(QString, driver);
    QFETCH(QString, name);
    QFETCH(QString, connectionName);
    QCOMPARE(text(QStringLiteral("var db = new VORN_SQL(); db.driverName = '%1'; db.connectionName = '%2'; db.connectionName")
                      .arg(driver, name)),
             connectionName);
}

void tst_VornSql::renamingAnOpenConnectionThrows()
{
    run(QStringLiteral("var db = lite(); db.connectionName = 'mine'; db.open();"));
    // Without an exception the snippet yields the string 'none', which has no name property equal
    // to TypeError, so the next check fails.
    const QScriptValue error = run(QStringLiteral("try { db.connectionName = 'other'; 'none' } catch (e) { e }"));
    QCOMPARE(error.property(QStringLiteral("name")).toString(), QStringLiteral("TypeError"));
    QCOMPARE(error.property(QStringLiteral("message")).toString(),
             QStringLiteral("нельзя менять имя соединения если isOpen == true"));
    // The refused assignment leaves the earlier name in place, with its driver prefix.
    QCOMPARE(text(QStringLiteral("db.connectionName")), QStringLiteral("QSQLITE_mine"));
}

void tst_VornSql::openTakesAFreeNameWhenTaken()
{
    // Names are checked against the open connections only, so two closed
    // connections can be given the same one.
    run(QStringLiteral("var a = lite(); var b = lite(); a.connectionName = 'same'; b.connectionName = 'same'; a.open();"));
    QCOMPARE(text(QStringLiteral("a.connectionName + '|' + b.connectionName")), QStringLiteral("QSQLITE_same|QSQLITE_same"));
    // Connection a already holds QSQLITE_same in the registry; b opens all the same, under a
    // generated name.
    QCOMPARE(run(QStringLiteral("b.open()")).toBool(), true);
    // Must be read after open(), which is what replaces the name.
    const QString name = text(QStringLiteral("b.connectionName"));
    // Only the prefix is compared, since the rest of the generated name is not fixed.
    QVERIFY2(name.startsWith(QLatin1String("con_QSQLITE_sql_")), qPrintable(name));
    QCOMPARE(text(QStringLiteral("b.counters().connectionName")), name);
}

void tst_VornSql::resultObjectLayout()
{
    run(QStringLiteral("var db = lite(); db.open(); db.query('create table t (a integer, b text)');"
                       "db.query(\"insert into t values (1, 'x'), (2, 'y'), (3, 'z')\");"
                       "var r = db.query('select a, b from t order by a');"));
    // The columns come first in select order, then the fixed keys. Members read further down, such
    // as length and fields_names, are absent here because they are not enumerable.
    QCOMPARE(text(QStringLiteral("keys(r)")), QStringLiteral("a,b,fields,numRowsAffected,lastInsertId,rows"));
    // Data is held by column, not by row: r.a is [1,2,3]. There are 2 fields and 3 rows, and
    // length repeats the number of rows.
    QCOMPARE(text(QStringLiteral("[r.a.join('|'), r.b.join('|'), r.fields, r.rows, r.length].join()")),
             QStringLiteral("1|2|3,x|y|z,2,3,3"));
    QCOMPARE(run(QStringLiteral("r['$ res sql']")).toInt32(), 1106);
    // Assigning to the mark and deleting it both leave it unchanged without an exception, so a
    // script cannot strip it from a result.
    QCOMPARE(text(QStringLiteral("r['$ res sql'] = 5; delete r['$ res sql']; r['$ res sql']")), QStringLiteral("1106"));
    // fields_index[1] and r.b are the same array, not equal copies, and db.queryResult is the very
    // object query() returned. fields_nulls has one entry per column, whether or not the column
    // holds nulls.
    QCOMPARE(text(QStringLiteral("[r.fields_names.join('|'), r.fields_typeN.join('|'), r.fields_index[1] === r.b,"
                                 " r.fields_nulls.length, r.executedQuery, db.queryResult === r].join()")),
             QStringLiteral("a|b,qlonglong|QString,true,2,select a, b from t order by a,true"));
    // queryResult can be read from the connection but does not show up when its members are
    // enumerated.
    QVERIFY(!text(QStringLiteral("keys(db)")).contains(QStringLiteral("queryResult")));
}

void tst_VornSql::nullCells_data()
{
    QTest::addColumn<bool>("enableNull");
    QTest::addColumn<QString>("cells");
    QTest::newRow("null as null") << true << "[null,1],[null,\"x\"]";
    // SQLite reports a NULL as a null text whatever the column.
    QTest::newRow("null as the column's value") << false << "[\"\",1],[\"\",\"x\"]";
}

void tst_VornSql::nullCells()
{
    QFETCH(bool, enableNull);
    QFETCH(QString, cells);
    // Ordering by rowid keeps the insertion order, so the row of nulls stays at index 0, on which
    // both expected values depend.
    run(QStringLiteral("var db = lite(); db.enableNull = %1; db.open(); db.query('create table t (n integer, s text)');"
                       "db.query(\"insert into t values (null, null), (1, 'x')\");"
                       "var r = db.query('select n, s from t order by rowid');").arg(enableNull ? "true" : "false"));
    // Column keys are case-sensitive, so the expression takes the upper-case key if there is one
    // and the lower-case key otherwise.
    QCOMPARE(text(QStringLiteral("JSON.stringify(r.N || r.n) + ',' + JSON.stringify(r.s)")), cells);
    // Each column lists the row numbers of its nulls, here row 0 in both. The list is the same
    // with enableNull off, where it still tells a null from an empty text.
    QCOMPARE(text(QStringLiteral("JSON.stringify(r.fields_nulls)")), QStringLiteral("[[0],[0]]"));
}

void tst_VornSql::statementWithoutRows()
{
    // An integer primary key numbers the rows 1, 2, 3, so 'c' gets id 3 and the update of id < 3
    // touches two rows. The id is copied at once because the next statement empties the earlier
    // result object.
    run(QStringLiteral("var db = lite(); db.open(); db.query('create table t (id integer primary key, v text)');"
                       "db.query(\"insert into t (v) values ('a'), ('b')\");"
                       "var ins = db.query(\"insert into t (v) values ('c')\"); var insId = ins.lastInsertId;"
                       "var up = db.query(\"update t set v = 'z' where id < 3\");"));
    QCOMPARE(run(QStringLiteral("insId")).toInt32(), 3);
    // A statement without rows still returns the full layout with empty lists rather than missing
    // ones. The only values above zero are the two affected rows, reported by both the result and
    // the connection.
    QCOMPARE(text(QStringLiteral("[up.fields, up.rows, up.length, up.numRowsAffected, db.affectedRows, up.fields_names.length,"
                                 " up.fields_index.length, up.fields_nulls.length, up.fields_types.length, up.fields_typeN.length].join()")),
             QStringLiteral("0,0,0,2,2,0,0,0,0,0"));
}

// Fixed keys win over columns of the same name: length and rows keep the row count 1, while the
// selected 7 and 8 can still be reached by position through fields_index.
void tst_VornSql::columnsNamedLikeFixedKeys()
{
    const QString shown = text(QStringLiteral(
        "var db = lite(); db.open(); var r = db.query(\"select 7 as length, 8 as rows, 9 as x\");"
        "[r.length, r.rows, r.x[0], r.fields_index[0][0], r.fields_index[1][0]].join()"));
    QCOMPARE(shown, QStringLiteral("1,1,9,7,8"));
}

void tst_VornSql::failingStatement()
{
    run(QStringLiteral("var db = lite(); db.open(); var r = db.query('select * from missing');"));
    // The type is checked because a result object would also convert to true or false.
    QVERIFY(run(QStringLiteral("r")).isBool());
    QCOMPARE(text(QStringLiteral("db.lastQuery")), QStringLiteral("select * from missing"));
    QVERIFY(text(QStringLiteral("db.lastError")).contains(QStringLiteral("no such table")));
    // Type 2 is QSqlError::StatementError. isValid arrives as the number 1; a boolean would have
    // been joined as "true".
    QCOMPARE(text(QStringLiteral("var e = db.lastErrors; [e.type, e.typeStr, e.isValid].join()")),
             QStringLiteral("2,StatementError,1"));
    QCOMPARE(run(QStringLiteral("db.counters().cnt_sql_er")).toInt32(), 1);
    QVERIFY(m_sql.host.logHas(QStringLiteral("ошибка выполнения: 'no such table: missing")));
    // A failed statement does not close the connection.
    QVERIFY(run(QStringLiteral("db.isOpen")).toBool());
}

void tst_VornSql::failingRowReadIsAFailure()
{
    // The third row overflows while it is stepped to, after two good rows.
    const QScriptValue result = run(QStringLiteral(
        "var db = lite(); db.open(); var finishes = 0; db.query_finish.connect(function () { ++finishes });"
        "db.query('with recursive n(x) as (select 1 union all select x + 1 from n where x < 3)"
        " select case when x = 3 then abs(-9223372036854775807 - 1) else x end as v from n')"));
    // The two rows already read must not come back as a shortened result, so the type is checked
    // before the value. The failing expression asks for abs() of the smallest 64-bit integer,
    // which has no positive counterpart.
    QVERIFY(result.isBool());
    QCOMPARE(result.toBool(), false);
    QVERIFY2(text(QStringLiteral("db.lastError")).contains(QStringLiteral("overflow")), qPrintable(text(QStringLiteral("db.lastError"))));
    // The statement counts once, as an error, and query_finish is not emitted for it.
    QCOMPARE(text(QStringLiteral("var c = db.counters(); [c.cnt_sql_ok, c.cnt_sql_er, finishes].join()")), QStringLiteral("0,1,0"));
}

void tst_VornSql::timingMarkWritesStages()
{
    // The trailing "--" is an empty SQL comment, so the statement stays valid while the log gets a
    // line for each stage below.
    run(QStringLiteral("var db = lite(); db.open(); db.query('select 1 --')"));
    const QString log = m_sql.host.logSince();
    // The stage is also passed as the failure message, so a failed run names the one that is
    // missing.
    for (const char* stage : {"ms create struct", "ms create finish", "ms query start", "ms query finish"})
        QVERIFY2(log.contains(QLatin1String(stage)), stage);
}

void tst_VornSql::execOfOneArgumentIsQuery()
{
    // With one argument the text is run as a statement, not as a procedure name. lastInsertId is
    // missing from the text because JSON.stringify leaves out members that are undefined.
    QCOMPARE(text(QStringLiteral("var db = lite(); db.open(); JSON.stringify(db.exec(\"select 2 as v, 'q' as w\"))")),
             QStringLiteral("{\"v\":[2],\"w\":[\"q\"],\"fields\":2,\"numRowsAffected\":0,\"rows\":1}"));
}

void tst_VornSql::procedureNamesMustBeIdentifiers_data()
{
    QTest::addColumn<QString>("proc");
    QTest::addColumn<bool>("refused");
    QTest::newRow("statement pasted after the name") << "p; drop table t" << true;
    QTest::newRow("comment") << "p --" << true;
    QTest::newRow("unbalanced quote") << "\"p" << true;
    QTest::newRow("plain name") << "add_client" << false;
    // Inside quotes a space is allowed and a doubled quote stands for one quote; without the C++
    // escapes the name reads s."odd ""name""".
    QTest::newRow("qualified quoted name") << "s.\"odd \"\"name\"\"\"" << false;
}

void tst_VornSql::procedureNamesMustBeIdentifiers()
{
    QFETCH(QString, proc);
    QFETCH(bool, refused);
    // Set as a global property rather than pasted into the script, so quotes in the name need no
    // escaping.
    m_sql.engine()->globalObject().setProperty(QStringLiteral("proc"), proc);
    // Every row gives false, because SQLite has no stored procedures and an accepted name fails
    // too. Only the error text below tells a refused name from a failed call.
    QCOMPARE(run(QStringLiteral("var db = lite(); db.open(); db.query('create table t (a)'); db.exec(proc, [1])")).toBool(), false);
    const QString error = text(QStringLiteral("db.lastError"));
    QCOMPARE(error.contains(QStringLiteral("недопустимое имя процедуры")), refused);
    if (refused)
        QCOMPARE(error, QStringLiteral("недопустимое имя процедуры '%1'").arg(proc));
    // Table t is still listed, so the statement pasted after the name was not run.
    QCOMPARE(text(QStringLiteral("db.tables(); db.queryResult.TABLES.join()")), QStringLiteral("t"));
}

// The values stay values: a text that reads as SQL is stored as it is.
void tst_VornSql::statementHeadsBindValues_data()
{
    // If it were pasted into the SQL, this text would end the string literal and drop the table.
    // It must stay equal to the script variable of the same name, since the expected rows are
    // built from this copy.
    const QString hostile = QStringLiteral("x'); drop table t; --");
    QTest::addColumn<QString>("head");
    QTest::addColumn<QString>("values");
    QTest::addColumn<QString>("rows");
    // The expected text is the number of affected rows, a colon, and what v holds afterwards: the
    // insert affects 1 row and leaves "a" followed by the new value.
    QTest::newRow("insert") << "INSERT INTO t (v) VALUES" << "[hostile]" << "1:a|" + hostile;
    QTest::newRow("update in lower case") << "update t set v =" << "[hostile]" << "1:" + hostile;
    // 'a' is in the list, so the one row goes and nothing follows the colon.
    QTest::newRow("delete") << "DELETE FROM t WHERE v IN" << "['a', hostile]" << "1:";
    // Text that does not begin like a statement is called as a procedure, which fails on SQLite
    // and leaves "a" alone.
    QTest::newRow("a procedure call stays a call") << "add_client" << "[hostile]" << "refused:a";
}

void tst_VornSql::statementHeadsBindValues()
{
    QFETCH(QString, head);
    QFETCH(QString, values);
    QFETCH(QString, rows);
    m_sql.engine()->globalObject().setProperty(QStringLiteral("head"), head);
    run(QStringLiteral("var hostile = \"x'); drop table t; --\";"
                       "var db = lite(); db.open(); db.query('create table t (v text)'); db.query(\"insert into t values ('a')\");"));
    // r is read before the select runs; the other way round, the select would already have emptied
    // it.
    QCOMPARE(text(QStringLiteral("var r = db.exec(head, %1);"
                                 "(r === false ? 'refused' : r.numRowsAffected) + ':' + db.query('select v from t order by rowid').v.join('|')")
                      .arg(values)),
             rows);
}

// A value nested deeper than any row (as a parsed request body can be) is
// refused with an error rather than converted, which took the host down at
// some ten thousand levels; one that holds itself is bound as before.
void tst_VornSql::deeplyNestedValuesAreRefused()
{
    run(QStringLiteral("var db = lite(); db.open(); db.query('create table t (v text)');"
                       "function nested(n) { var a = 'x'; for (var i = 0; i < n; ++i) a = [a]; return a; }"));
    // The call answers false and sets lastError; it does not throw, unlike exec_thread() on the
    // same value.
    QCOMPARE(text(QStringLiteral("[db.exec('INSERT INTO t (v) VALUES', [nested(100000)]), db.lastError].join()")),
             QStringLiteral("false,значение вложено глубже 64 уровней"));
    QCOMPARE(text(QStringLiteral("db.exec('INSERT INTO t (v) VALUES', [nested(3)]) !== false")), QStringLiteral("true"));
    QCOMPARE(text(QStringLiteral("var self = {}; self.self = self; db.exec('INSERT INTO t (v) VALUES', [self]) !== false")),
             QStringLiteral("true"));
    // The value nested three deep and the one that holds itself were stored; the refused one left
    // no row.
    QCOMPARE(text(QStringLiteral("db.query('select count(*) as n from t').n[0]")), QStringLiteral("2"));
}

void tst_VornSql::newStatementEmptiesTheFormerResult()
{
    run(QStringLiteral("var db = lite(); db.open(); var first = db.query('select 1 as a'); var second = db.query('select 2 as b');"));
    // The script still holds the first object, but its column is gone, while the current result
    // keeps its data.
    QCOMPARE(text(QStringLiteral("keys(first) + '|' + ('a' in first) + '|' + second.b[0]")), QStringLiteral("|false|2"));
    // Only the undeletable mark stays: the engine cannot remove it.
    QCOMPARE(text(QStringLiteral("[first['$ res sql'], first.fields_names, first.length].join()")), QStringLiteral("1106,,"));
    // clear() empties the current result in the same way and also takes queryResult off the
    // connection.
    run(QStringLiteral("db.clear()"));
    QCOMPARE(text(QStringLiteral("keys(second) + '|' + ('b' in second) + '|' + typeof db.queryResult")),
             QStringLiteral("|false|undefined"));
}

void tst_VornSql::tableLists()
{
    QCOMPARE(run(QStringLiteral("var db = lite(); db.tables()")).toBool(), false);
    run(QStringLiteral("db.open()"));
    // tables() itself answers true or false and leaves the list in queryResult. An empty database
    // gives 0 rows but still 1 field, and TABLES is not enumerable.
    QCOMPARE(text(QStringLiteral("var q = db.tables() && db.queryResult; [q.TABLES.length, q.rows, q.fields, q.numRowsAffected, keys(q)].join()")),
             QStringLiteral("0,0,1,0,rows,fields,numRowsAffected"));
    run(QStringLiteral("db.query('create table b (x)'); db.query('create table a (x)'); db.query('create table C (x)');"
                       "db.query('create view v as select * from a');"));
    // The order is case-sensitive, so "C" precedes "a", and the view is left out by default.
    QCOMPARE(text(QStringLiteral("db.tables(); db.queryResult.TABLES.join()")), QStringLiteral("C,a,b"));
    // 4 is QSql::Views, which lists views without tables.
    QCOMPARE(text(QStringLiteral("db.tables(4); db.queryResult.TABLES.join()")), QStringLiteral("v"));
}

void tst_VornSql::featuresAndDrivers()
{
    run(QStringLiteral("var db = lite(); var before = db.hasFeature();"));
    // Before the open the map already has all 15 feature names, and none of them is true.
    QCOMPARE(text(QStringLiteral("var k = Object.keys(before); k.length + ':' + k.filter(function (n) { return before[n] }).length")),
             QStringLiteral("15:0"));
    QCOMPARE(text(QStringLiteral("db.open(); var f = db.hasFeature(); [f.Transactions, f.EventNotifications, f.CancelQuery,"
                                 " db.isSupportEvent, db.isDriverAvailable('QSQLITE'), db.isDriverAvailable('QNOPE')].join()")),
             QStringLiteral("true,true,false,true,true,false"));
}

void tst_VornSql::errorMapAfterClose()
{
    run(QStringLiteral("var db = lite(); db.open(); db.query('select nonsense'); db.close();"));
    // Closing resets every part of the error: type 0 is QSqlError::NoError, and the three texts
    // are empty.
    QCOMPARE(text(QStringLiteral("var e = db.lastErrors; [e.type, e.typeStr, e.isValid, e.text, e.driverText, e.databaseText, e.number].join()")),
             QStringLiteral("0,NoError,0,,,,0"));
}

void tst_VornSql::transactionsOnTheScriptConnection()
{
    QCOMPARE(run(QStringLiteral("var db = lite(); db.transaction()")).toBool(), false);
    run(QStringLiteral("db.open(); db.query('create table t (a)');"));
    // isRunning speaks of the worker thread, which a transaction on the script's own connection
    // does not start.
    QCOMPARE(text(QStringLiteral("[db.transaction(), db.isRunning, !!db.query('insert into t values (1)'), db.rollback()].join()")),
             QStringLiteral("true,false,true,true"));
    QCOMPARE(run(QStringLiteral("db.query('select count(*) as n from t').n[0]")).toInt32(), 0);
    // The second commit answers false, as the first one ended the transaction.
    QCOMPARE(text(QStringLiteral("[db.transaction(), !!db.query('insert into t values (1)'), db.commit(), db.commit()].join()")),
             QStringLiteral("true,true,true,false"));
    QCOMPARE(run(QStringLiteral("db.query('select count(*) as n from t').n[0]")).toInt32(), 1);
}

void tst_VornSql::notificationNamesAreKept()
{
    // Names can be added while the connection is closed; a repeated one is refused and not listed
    // twice.
    QCOMPARE(text(QStringLiteral("var db = lite(); [db.add_event('a'), db.add_event('a'), db.add_event('b'), db.events.join('|')].join()")),
             QStringLiteral("true,false,true,a|b"));
    QCOMPARE(text(QStringLiteral("[db.rem_event('none'), db.rem_event('a'), db.events.join('|')].join()")),
             QStringLiteral("false,true,b"));
    // Open, the list is the driver's: what open subscribed, and what follows.
    QCOMPARE(text(QStringLiteral("db.open(); [db.add_event('c'), db.events.sort().join('|'), db.isSupportEvent].join()")),
             QStringLiteral("true,b|c,true"));
    // The name added while open outlives the close, and the next open subscribes to it again.
    // Lists read from the open driver are sorted because their order is not fixed.
    QCOMPARE(text(QStringLiteral("db.close(); db.events.join('|')")), QStringLiteral("b|c"));
    QCOMPARE(text(QStringLiteral("db.open(); db.events.sort().join('|')")), QStringLiteral("b|c"));
}

void tst_VornSql::tableChangeNotifications()
{
    // The subscription is made before the table exists and before the open. Creating the table
    // sends nothing, so the insert's notification is the only one expected.
    run(QStringLiteral("var db = lite(); var got = []; db.event.connect(function (n, p, s) { got.push(n + ':' + p + ':' + s) });"
                       "db.add_event('t'); db.open(); db.query('create table t (a)'); db.query('insert into t values (5)');"));
    // The notification comes through the event loop, which QTRY_COMPARE keeps running. Its payload
    // is the rowid 1, not the stored value 5.
    QTRY_COMPARE(text(QStringLiteral("got.join()")), QStringLiteral("t:1:0"));
}

void tst_VornSql::closedConnectionRefusesQuietly()
{
    run(QStringLiteral("var db = lite();"));
    QCOMPARE(text(QStringLiteral("[db.query('select 1'), db.exec('p', [1]), db.tables()].join()")), QStringLiteral("false,false,false"));
    QVERIFY(!m_sql.host.logHas(QStringLiteral("не открыто соединение")));
    // The same refusal reaches the log once traceLog is on; the return value alone reports it
    // otherwise.
    run(QStringLiteral("db.traceLog = true; db.query('select 1')"));
    QVERIFY(m_sql.host.logHas(QStringLiteral("не открыто соединение с ':-1:")));
}

VORN_POST_TEST_MAIN(tst_VornSql)
#include "tst_vorn_sql.moc"
