/*
 * Feeds small scripts to a script engine host and checks what its pg objects do against a real
 * PostgreSQL server, which keeps running from test to test unless one stops it. Each test gets a
 * new script host, two open connections (db under test, other as an independent observer) and a
 * table of its own, whose name is in the script global T. Worker results arrive later: a
 * callback's arguments are collected in calls, those of the query_finish signal in finishes. Tests
 * therefore poll the array lengths with QTRY_COMPARE, which keeps the event loop running, before
 * they read any entry.
 */
#include <QtTest>

#include "pgtestcluster.h"
#include "sqlposthost.h"

// Connections to a private PostgreSQL cluster: session names, typed
// results, bound values, notifications, cancelling, lost
// connections and transactions of the worker's connection.
class tst_VornSqlPostgres : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void sessionsCarryTheApplicationName();
    void typedResults();
    void nullCellsAsColumnValues();
    void synchronousCalls();
    void quotedValuesCannotChangeTheStatement();
    void hostByteArraysBindAsBinary();
    void asynchronousCalls();
    void notifications();
    void unsafeNotificationNamesAreRefused();
    void stopCancelsTheRunningStatement();
    void lostConnectionClosesTheScriptConnection();
    void lostThreadConnectionEndsTheThread();
    void serverGoneGivesEveryTaskItsReason();
    void workerTransaction();
    void workerTransactionLostWithItsThread();
    void lostTransactionReachesTheQueuedCommit();

private:
    // Snippets share one engine for the length of a test, so a var declared in one run() is still
    // there in the next.
    QScriptValue run(const QString& code) { return m_sql.run(code); }
    // Array results are mostly joined into one string first, so that a single comparison checks
    // several values in order.
    QString text(const QString& code) { return run(code).toString(); }
    // Waits until the worker of `db` runs a statement at the server.
    void waitForRunningStatement(const QString& appName);

    PgTestCluster m_pg;
    SqlPostHost m_sql;
};

void tst_VornSqlPostgres::initTestCase()
{
    // A failure here makes Qt Test skip every test function, since none can work without the
    // server.
    QVERIFY2(m_pg.start(), qPrintable(m_pg.error()));
}

void tst_VornSqlPostgres::cleanupTestCase()
{
    m_pg.stop();
}

void tst_VornSqlPostgres::init()
{
    // A test that stopped the server leaves it to be started again.
    QVERIFY2(m_pg.start(), qPrintable(m_pg.error()));
    // The host reaches the server through the cluster's socket directory, so the cluster has to be
    // up before this.
    QVERIFY(m_sql.start(m_pg.socketDir()));
    // Tables are not dropped between tests and the cluster outlives each of them, so the counter
    // gives every test a new name: t1, t2 and so on. A repeated name would make the create table
    // below fail.
    static int tables = 0;
    m_sql.engine()->globalObject().setProperty(QStringLiteral("T"), QStringLiteral("t%1").arg(++tables));
    // count() asks through other, a separate session, so it sees committed rows only; the
    // transaction tests depend on that. Column names come back in upper case, hence N for "as n".
    run(QStringLiteral("var db = pg('db'); var other = pg('other'); db.open(); other.open();"
                       "db.query('create table ' + T + ' (id serial primary key, v text)');"
                       "var calls = []; function remember() { calls.push(Array.prototype.slice.call(arguments)) }"
                       "var finishes = []; db.query_finish.connect(function () { finishes.push(Array.prototype.slice.call(arguments)) });"
                       "function count() { return other.query('select count(*) as n from ' + T).N[0] }"));
}

void tst_VornSqlPostgres::cleanup()
{
    m_sql.stop();
}

void tst_VornSqlPostgres::waitForRunningStatement(const QString& appName)
{
    // The name is handed over as a script global and then placed between single quotes in the SQL,
    // so it must not contain a single quote itself.
    m_sql.engine()->globalObject().setProperty(QStringLiteral("app"), appName);
    // The polling session is itself active while it asks, so the filter on application_name is
    // what singles out the awaited one. Exactly one match is expected.
    QTRY_COMPARE(run(QStringLiteral("other.query(\"select count(*) as n from pg_stat_activity where state = 'active'"
                                    " and application_name = '\" + app + \"'\").N[0]")).toInt32(), 1);
}

void tst_VornSqlPostgres::sessionsCarryTheApplicationName()
{
    // The name holds a quote, a semicolon and a comment mark, so it reaches the server whole only
    // if it is escaped when the connection is opened. The query_thread call makes the worker open
    // a second session.
    run(QStringLiteral("var named = pg(); named.app_name = \"it's; drop table \" + T + \" --\"; named.open();"
                       "named.query_thread(remember, 'select 1');"));
    // Once the callback has run, the worker's session exists and can be listed.
    QTRY_COMPARE(run(QStringLiteral("calls.length")).toInt32(), 1);
    // The worker's session carries the same name with " thr" added. Sorting puts the shorter name
    // first, which fixes the order of the two.
    QCOMPARE(text(QStringLiteral("other.query(\"select application_name as a from pg_stat_activity where application_name like 'it%'"
                                 " order by 1\").A.join('|')")),
             QStringLiteral("it's; drop table %1 --|it's; drop table %1 -- thr").arg(text(QStringLiteral("T"))));
    QCOMPARE(run(QStringLiteral("count()")).toInt32(), 0);
}

void tst_VornSqlPostgres::typedResults()
{
    // 9007199254740993 is 2^53 + 1, which a double cannot hold. As a script number it becomes
    // 9007199254740992, and the comparison below expects just that rounded value.
    run(QStringLiteral("var r = db.query(\"select true as flag, 9007199254740993::bigint as big, 2.5::float8 as d,"
                       " 1.5::float4 as f, timestamp '2024-05-06 07:08:09' as ts, 'x' as id\");"));
    QCOMPARE(text(QStringLiteral("r.fields_names.join()")), QStringLiteral("FLAG,BIG,D,F,TS,ID"));
    // A boolean cell arrives as the number 1, not as true. The expected text ends in a comma
    // because join() writes the null lastInsertId as nothing.
    QCOMPARE(text(QStringLiteral("[r.FLAG[0], typeof r.FLAG[0], r.BIG[0] === 9007199254740992, r.D[0], r.F[0],"
                                 " r.TS[0] instanceof Date, r.TS[0].getFullYear(), r.ID[0], r.lastInsertId].join()")),
             QStringLiteral("1,number,true,2.5,1.5,true,2024,x,"));
    // join() above shows null and undefined alike, so null is checked separately.
    QVERIFY(run(QStringLiteral("r.lastInsertId")).isNull());
    // These names describe the columns rather than the script values: flag is still bool here
    // although its cell is a number, and float4 is reported as double just like float8.
    QCOMPARE(text(QStringLiteral("r.fields_typeN.join()")), QStringLiteral("bool,qulonglong,double,double,QDateTime,QString"));
}

void tst_VornSqlPostgres::nullCellsAsColumnValues()
{
    // With enableNull off, a null reads as the default of its column type, 0 or an empty string,
    // so the cell alone no longer tells that it was null. JSON.stringify is used because join()
    // would show null and an empty string alike.
    QCOMPARE(text(QStringLiteral("db.enableNull = false; var r = db.query('select null::int as n, null::text as s');"
                                 "JSON.stringify([r.N[0], r.S[0], r.fields_nulls])")),
             QStringLiteral("[0,\"\",[[0],[0]]]"));
    QCOMPARE(text(QStringLiteral("db.enableNull = true; r = db.query('select null::int as n'); JSON.stringify(r.N)")),
             QStringLiteral("[null]"));
}

void tst_VornSqlPostgres::synchronousCalls()
{
    run(QStringLiteral("db.query('create function add2(a int, b int) returns int language sql as $$ select a + b $$');"
                       "db.query('create function add1(a int) returns int language sql as $$ select a + 1 $$');"));
    // A bare function name is turned into a SELECT with one numbered placeholder per array
    // element, and the result column takes the function's name: add2 with [2, 3] gives ADD2[0] =
    // 5.
    QCOMPARE(run(QStringLiteral("db.exec('add2', [2, 3]).ADD2[0]")).toInt32(), 5);
    QCOMPARE(text(QStringLiteral("db.lastQuery")), QStringLiteral("SELECT add2(:a0,:a1)"));
    // Only the entry under the index 0 is bound and x is left out: add1 takes a single argument
    // and returns 41 + 1 = 42.
    QCOMPARE(run(QStringLiteral("db.exec('add1', {0: 41, x: 2}).ADD1[0]")).toInt32(), 42);
    // An argument that is neither an array nor an object adds no parentheses at all. current_user
    // needs this, as PostgreSQL does not accept it written as a call.
    QCOMPARE(text(QStringLiteral("db.exec('current_user', 5).CURRENT_USER[0] + ':' + db.lastQuery")),
             QStringLiteral("vorn:SELECT current_user"));
    // Text that starts with INSERT is not wrapped in a SELECT; only the placeholder list is
    // appended to it. The leading space in lastQuery is part of the generated statement.
    QCOMPARE(run(QStringLiteral("db.exec('INSERT INTO ' + T + ' (v) VALUES', ['a']).numRowsAffected")).toInt32(), 1);
    QCOMPARE(text(QStringLiteral("db.lastQuery")), QStringLiteral(" INSERT INTO %1 (v) VALUES(:a0)").arg(text(QStringLiteral("T"))));
    // A failed call returns false instead of throwing, and the server's message is then in
    // lastError. Here 'x' cannot be read as an int.
    QCOMPARE(text(QStringLiteral("String(db.exec('add2', ['x', 1])) + ':' + /invalid input/.test(db.lastError)")),
             QStringLiteral("false:true"));
}

void tst_VornSqlPostgres::quotedValuesCannotChangeTheStatement()
{
    // Pasted between quotes, this value would end the literal after x and begin a second
    // statement. It must come back from the table character for character.
    const QString hostile = QStringLiteral("x'); drop table %1; --").arg(text(QStringLiteral("T")));
    m_sql.engine()->globalObject().setProperty(QStringLiteral("hostile"), hostile);
    // The same value goes through the script's connection and through the worker, since the two
    // calls run on separate connections.
    run(QStringLiteral("db.exec('INSERT INTO ' + T + ' (v) VALUES', [hostile]);"
                       "db.exec_thread(remember, 'INSERT INTO ' + T + ' (v) VALUES', [hostile]);"));
    QTRY_COMPARE(run(QStringLiteral("calls.length")).toInt32(), 1);
    // Both rows hold the same text, so the query needs no order by.
    QCOMPARE(text(QStringLiteral("other.query('select v from ' + T).V.join('|')")), hostile + QLatin1Char('|') + hostile);
}

void tst_VornSqlPostgres::hostByteArraysBindAsBinary()
{
    // Host classes keep their value as the script object's data, as the
    // host's byte arrays do.
    QScriptEngine* engine = m_sql.engine();
    QScriptValue blob = engine->newObject();
    // The length is given explicitly because the first byte is zero; without it QByteArray would
    // stop there and be empty. The data also holds a quote and a byte above 127.
    blob.setData(engine->newVariant(QVariant(QByteArray("\x00\x01'\xff", 4))));
    engine->globalObject().setProperty(QStringLiteral("blob"), blob);
    // The test's usual table has a text column, so a second one with a bytea column is made, named
    // after T with a b added.
    run(QStringLiteral("db.query('create table ' + T + 'b (b bytea)');"
                       "db.exec('INSERT INTO ' + T + 'b (b) VALUES', [blob]);"
                       "db.exec_thread(remember, 'INSERT INTO ' + T + 'b (b) VALUES', [blob]);"));
    QTRY_COMPARE(run(QStringLiteral("calls.length")).toInt32(), 1);
    // The server encodes the stored bytes as hex, so the check does not depend on how bytea cells
    // are turned into script values.
    QCOMPARE(text(QStringLiteral("db.query(\"select encode(b, 'hex') as h from \" + T + 'b').H.join()")),
             QStringLiteral("000127ff,000127ff"));
}

void tst_VornSqlPostgres::asynchronousCalls()
{
    // Three ways to queue work: one function with its arguments, a list of functions with one
    // argument list for each, and a call without a callback, whose result goes to query_finish
    // instead.
    run(QStringLiteral("db.query('create function add2(a int, b int) returns int language sql as $$ select a + b $$');"
                       "db.query('create function add1(a int) returns int language sql as $$ select a + 1 $$');"
                       "db.exec_thread(remember, 'add2', [2, 3]);"
                       "db.exec_thread(remember, ['add2', 'add1'], [[1, 2], [5]]);"
                       "db.exec_thread('add1', [1]);"));
    QTRY_COMPARE(run(QStringLiteral("calls.length + finishes.length")).toInt32(), 3);
    // A single call passes its result as the first argument, a list passes an array of results in
    // the order of the names: 2+3=5, then 1+2=3 and 5+1=6. The call without a callback gives
    // 1+1=2.
    QCOMPARE(text(QStringLiteral("[calls[0][0].ADD2[0], calls[1][0][0].ADD2[0], calls[1][0][1].ADD1[0], finishes[0][0].ADD1[0],"
                                 " finishes[0][3]].join()")),
             QStringLiteral("5,3,6,2,true"));
}

void tst_VornSqlPostgres::notifications()
{
    // The third signal argument is the driver's notification source: 1 when the session itself
    // sent the event, 2 when another one did.
    run(QStringLiteral("var got = []; db.event.connect(function (n, p, s) { got.push([n, p, s].join(':')) });"
                       "db.add_event('ev1'); db.add_event('ev2');"
                       "other.query(\"notify ev1, 'from other'\"); db.query(\"notify ev2, 'from self'\");"));
    // Two sessions send these, so the order of arrival is not fixed and the list is sorted before
    // it is compared.
    QTRY_COMPARE(text(QStringLiteral("got.sort().join()")), QStringLiteral("ev1:from other:2,ev2:from self:1"));
    // Array elements are evaluated from left to right, so events is read once before rem_event()
    // and once after it.
    QCOMPARE(text(QStringLiteral("[db.isSupportEvent, db.events.sort().join('|'), db.rem_event('ev1'), db.events.join('|')].join()")),
             QStringLiteral("true,ev1|ev2,true,ev2"));
    // PostgreSQL delivers a notification only to sessions listening at that moment, so the one
    // sent while db is closed is lost. The second arrives because open() subscribes again to the
    // remembered names without a new add_event().
    run(QStringLiteral("db.close(); got = []; other.query(\"notify ev2, 'while closed'\"); db.open();"
                       "other.query(\"notify ev2, 'after open'\");"));
    QTRY_COMPARE(text(QStringLiteral("got.join()")), QStringLiteral("ev2:after open:2"));
    QCOMPARE(text(QStringLiteral("db.events.join('|')")), QStringLiteral("ev2"));
}

void tst_VornSqlPostgres::unsafeNotificationNamesAreRefused()
{
    // The text begins and ends with a double quote and so looks like a name already quoted, yet
    // the quoted part ends after x and further SQL follows.
    const QString quotedTail = QStringLiteral("\"x\"; drop table %1; --\"").arg(text(QStringLiteral("T")));
    m_sql.engine()->globalObject().setProperty(QStringLiteral("unsafe"), quotedTail);
    // A refused name returns false and is not entered in events, so a later open() has nothing to
    // subscribe to under it.
    QCOMPARE(text(QStringLiteral("[db.add_event(unsafe), db.events.length].join()")), QStringLiteral("false,0"));
    QVERIFY(m_sql.host.logHas(QStringLiteral("недопустимое имя события")));
    // A name the driver quotes itself stays a name, whatever it holds.
    run(QStringLiteral("var got = []; db.event.connect(function (n) { got.push(n) });"
                       "db.add_event('Odd; drop table ' + T); other.query('notify \"Odd; drop table ' + T + '\"');"));
    // The event arrives only if both sides use the same channel name, capital letter and semicolon
    // included. PostgreSQL would fold an unquoted name to lower case.
    QTRY_COMPARE(run(QStringLiteral("got.length")).toInt32(), 1);
    QCOMPARE(run(QStringLiteral("count()")).toInt32(), 0);
}

void tst_VornSqlPostgres::stopCancelsTheRunningStatement()
{
    // The session name is sent when a connection is opened, so db is closed and opened again after
    // app_name is set. The two short queries wait in the queue behind the sleeping one.
    run(QStringLiteral("db.app_name = 'sleeper'; db.close(); db.open();"
                       "db.query_thread(remember, 'select pg_sleep(60)');"
                       "db.query_thread(remember, 'select 1'); db.query_thread(remember, 'select 2');"));
    // Without this wait the stop could come before the statement has reached the server, and no
    // cancelling would be tested.
    waitForRunningStatement(QStringLiteral("sleeper thr"));
    QElapsedTimer timer;
    timer.start();
    run(QStringLiteral("db.stop_thread(20000)"));
    // The limit lies below the 60 seconds of the sleep and below the value given to stop_thread(),
    // so a pass means the statement was ended early and not waited out.
    QVERIFY2(timer.elapsed() < 15000, "the running statement was not cancelled");
    QCOMPARE(run(QStringLiteral("db.isRunning")).toBool(), false);
    QTRY_COMPARE(run(QStringLiteral("calls.length")).toInt32(), 3);
    // Every queued task still gets its callback, with false first. The second argument tells them
    // apart: typeof gives object for the statement that was running and boolean for the two that
    // never ran.
    QCOMPARE(text(QStringLiteral("calls.map(function (c) { return c[0] + '|' + (typeof c[1]) }).join()")),
             QStringLiteral("false|object,false|boolean,false|boolean"));
    // The third argument carries the error text, here the server's message about the cancelled
    // statement.
    QVERIFY(text(QStringLiteral("calls[0][2]")).contains(QStringLiteral("cancel")));
}

void tst_VornSqlPostgres::lostConnectionClosesTheScriptConnection()
{
    // The server process behind db is ended from the other session, and db does not learn of it
    // until its next statement.
    run(QStringLiteral("var closes = 0; db.closed.connect(function () { ++closes });"
                       "var pid = db.query('select pg_backend_pid() as p').P[0];"
                       "other.query('select pg_terminate_backend(' + pid + ')');"));
    QCOMPARE(text(QStringLiteral("String(db.query('select 1'))")), QStringLiteral("false"));
    // The failed statement closes the connection and emits closed once, while lastQuery still
    // names the statement that failed.
    QCOMPARE(text(QStringLiteral("[db.isOpen, db.isValid, closes, db.lastQuery].join()")), QStringLiteral("false,false,1,select 1"));
    QVERIFY2(text(QStringLiteral("db.lastError")).contains(QStringLiteral("terminat")), qPrintable(text(QStringLiteral("db.lastError"))));
    // The same object can be opened again and used without any other reset.
    QCOMPARE(text(QStringLiteral("[db.open(), db.query('select 3 as x').X[0]].join()")), QStringLiteral("true,3"));
}

void tst_VornSqlPostgres::lostThreadConnectionEndsTheThread()
{
    // Run by the worker, this returns the process id of the worker's own session, not of the
    // script's connection.
    run(QStringLiteral("db.query_thread(remember, 'select pg_backend_pid() as p');"));
    QTRY_COMPARE(run(QStringLiteral("calls.length")).toInt32(), 1);
    run(QStringLiteral("other.query('select pg_terminate_backend(' + calls[0][0].P[0] + ')');"
                       "db.query_thread(remember, 'select 1');"));
    QTRY_COMPARE(run(QStringLiteral("calls.length")).toInt32(), 2);
    QCOMPARE(text(QStringLiteral("calls[1][0]")), QStringLiteral("false"));
    // The callback may come before the thread has ended, so the end is polled for.
    QTRY_COMPARE(run(QStringLiteral("db.isRunning")).toBool(), false);
    // The script's connection is a session of its own and survives the loss of the worker's.
    QCOMPARE(run(QStringLiteral("db.isOpen")).toBool(), true);
    // Queuing a task after the thread has ended starts a worker with a new connection.
    run(QStringLiteral("db.query_thread(remember, 'select 2 as y');"));
    QTRY_COMPARE(run(QStringLiteral("calls.length")).toInt32(), 3);
    QCOMPARE(run(QStringLiteral("calls[2][0].Y[0]")).toInt32(), 2);
}

// The server stops while the worker's connection is open: the insert that
// meets the broken connection, those that waited behind it and those queued
// later, when the worker cannot connect, each reach the callback with why.
void tst_VornSqlPostgres::serverGoneGivesEveryTaskItsReason()
{
    // The worker has to be connected before the server stops, otherwise no task would meet a
    // connection that breaks.
    run(QStringLiteral("db.query_thread(remember, 'select 1');"));
    QTRY_COMPARE(run(QStringLiteral("calls.length")).toInt32(), 1);
    m_pg.stop();
    // Five inserts are queued in one go. Each "later" insert is queued from the callback of the
    // one before it, so it starts only after that failure was reported. Together that makes the 8
    // calls awaited below.
    run(QStringLiteral("calls = []; function insert(v, then) {"
                       "  db.exec_thread(function () { remember.apply(this, arguments); if (then) then() },"
                       "                 'INSERT INTO ' + T + ' (v) VALUES', [v]) }"
                       "for (var i = 0; i < 5; ++i) insert('at once ' + i);"
                       "insert('later 0', function () { insert('later 1', function () { insert('later 2') }) });"));
    QTRY_COMPARE(run(QStringLiteral("calls.length")).toInt32(), 8);
    const QString outcomes = text(QStringLiteral(
        "calls.map(function (c) { return c.length + ':' + c[0] + ':' + c[1] + ':' + JSON.stringify(c[2]) }).join('\\n')"));
    // Logged before the comparison, so a failing run shows what each callback received and not
    // just a wrong count.
    qInfo("%s", qPrintable(outcomes));
    QCOMPARE(text(QStringLiteral("calls.filter(function (c) { return c.length === 4 && c[0] === false"
                                 " && typeof c[2] === 'string' && c[2].length > 0 }).length")),
             QStringLiteral("8"));
}

void tst_VornSqlPostgres::workerTransaction()
{
    // The thread is started first, so the transaction opens on the worker's connection, where the
    // inserts run too.
    run(QStringLiteral("db.start_thread(); db.transaction();"
                       "db.query_thread(\"insert into \" + T + \" (v) values ('a')\");"
                       "db.query_thread(\"insert into \" + T + \" (v) values ('b')\");"));
    // The transaction start reports through query_finish like a statement does, so two inserts
    // make three entries.
    QTRY_COMPARE(run(QStringLiteral("finishes.length")).toInt32(), 3);
    // Both inserts have finished, but the other session must not see them before the commit.
    QCOMPARE(run(QStringLiteral("count()")).toInt32(), 0);
    // True means only that the commit was queued; its outcome is the fourth entry in finishes.
    QCOMPARE(run(QStringLiteral("db.commit()")).toBool(), true);
    QTRY_COMPARE(run(QStringLiteral("finishes.length")).toInt32(), 4);
    QCOMPARE(text(QStringLiteral("[finishes[0][0], finishes[3][0], finishes[3][3]].join()")), QStringLiteral("true,true,true"));
    QCOMPARE(run(QStringLiteral("count()")).toInt32(), 2);
}

void tst_VornSqlPostgres::workerTransactionLostWithItsThread()
{
    run(QStringLiteral("db.start_thread(); db.transaction(); db.query_thread(\"insert into \" + T + \" (v) values ('a')\");"));
    QTRY_COMPARE(run(QStringLiteral("finishes.length")).toInt32(), 2);
    // Stopping the thread closes its connection with the transaction still open, so the server
    // rolls the insert back.
    run(QStringLiteral("db.stop_thread()"));
    // commit() is the first array element, so it runs before lastError and lastErrors are read.
    // With no worker running, the loss is reported directly by its return value.
    QCOMPARE(text(QStringLiteral("[db.commit(), db.lastError, db.lastErrors.typeStr].join()")),
             QStringLiteral("false,транзакция SQL потока откатана: поток завершился до commit,TransactionError"));
    QCOMPARE(run(QStringLiteral("count()")).toInt32(), 0);
    // A new transaction starts afresh.
    QCOMPARE(text(QStringLiteral("[db.transaction(), db.commit()].join()")), QStringLiteral("true,true"));
}

void tst_VornSqlPostgres::lostTransactionReachesTheQueuedCommit()
{
    run(QStringLiteral("db.start_thread(); db.transaction(); db.query_thread(\"insert into \" + T + \" (v) values ('a')\");"));
    QTRY_COMPARE(run(QStringLiteral("finishes.length")).toInt32(), 2);
    // This query starts a new worker after the transaction was lost with the old one, so the
    // commit below is queued instead of being refused at once.
    run(QStringLiteral("db.stop_thread(); db.query_thread('select 1');"));
    QTRY_COMPARE(run(QStringLiteral("finishes.length")).toInt32(), 3);
    // The call itself succeeds although the transaction is gone; the failure is found in the
    // finish that follows.
    QCOMPARE(run(QStringLiteral("db.commit()")).toBool(), true);
    QTRY_COMPARE(run(QStringLiteral("finishes.length")).toInt32(), 4);
    // Entry 3 belongs to the commit, after the transaction start, the insert and the select. Its
    // fourth argument is a number here, whereas a successful commit has true in that place.
    QCOMPARE(text(QStringLiteral("var f = finishes[3]; [f[0], /откатана/.test(f[2]), typeof f[3]].join()")),
             QStringLiteral("false,true,number"));
    QCOMPARE(run(QStringLiteral("count()")).toInt32(), 0);
}

VORN_POST_TEST_MAIN(tst_VornSqlPostgres)
#include "tst_vorn_sql_postgres.moc"
