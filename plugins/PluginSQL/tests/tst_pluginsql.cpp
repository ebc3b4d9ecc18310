/*
 * Tests the SQL plug-in from inside scripts, the way posts use it. Each test function, and each
 * data row, gets a newly started server from init() and loses it in cleanup(), so connections are
 * made within the test that needs them. Most checks evaluate a short script and compare its joined
 * text, which covers several values at once. Where sharing between posts matters, a second post is
 * added beside the first.
 */
#include <QtTest>

#include "sqlposthost.h"

// The plug-in object, the VORN_SQL constructor and what all connections of
// the process share: the connection registry with its counter listing and
// the tag.
class tst_PluginSql : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void pluginObjectNamesItsClass();
    void installNeedsTheEngine();
    void constructorFunction();
    void connectionNames_data();
    void connectionNames();
    void newConnectionDefaults();
    void idleLimitHasAFloor_data();
    void idleLimitHasAFloor();
    void sharedFunctionsAreHidden();
    void listingFollowsTheLiveConnections();
    void counterMapKeys();
    void counterMapHost_data();
    void counterMapHost();
    void countersNeverShowThePassword_data();
    void countersNeverShowThePassword();
    void tagIsSharedAsACopy();
    void tracingIsReportedOnChange();

private:
    QScriptValue run(const QString& code) { return m_sql.run(code); }

    SqlPostHost m_sql;
};

void tst_PluginSql::init()
{
    QVERIFY(m_sql.start());
}

void tst_PluginSql::cleanup()
{
    m_sql.stop();
}

void tst_PluginSql::pluginObjectNamesItsClass()
{
    QCOMPARE(run(QStringLiteral("server.loadedPlugins().join()")).toString(), QStringLiteral("PluginSQL"));
    QCOMPARE(run(QStringLiteral("sqlPlugin.objects()")).toString(), QStringLiteral("VORN_SQL"));
    QCOMPARE(run(QStringLiteral("sqlPlugin.objectName")).toString(), QStringLiteral("plugin_SQL"));
}

void tst_PluginSql::installNeedsTheEngine()
{
    // This post is made directly rather than through addPost(), so the plug-in is not yet
    // installed in its engine.
    VornPost* bare = m_sql.host.makePost("<post objectName='bare' defDirs='stuff@bare'/>");
    bare->init();
    // Marked here so that the count below covers the refused call alone.
    m_sql.host.markLog();
    QScriptEngine* engine = bare->scriptEngine();
    const QScriptValue result = m_sql.install(engine, engine->newObject());
    QVERIFY(result.isBool());
    QCOMPARE(result.toBool(), false);
    QCOMPARE(SqlPostHost::run(bare, QStringLiteral("typeof VORN_SQL")).toString(), QStringLiteral("undefined"));
    QCOMPARE(m_sql.host.logSince().count(QStringLiteral("вызвать можно только как install(scriptEngine)  - отмена")), 1);
    // A refused install leaves the engine usable: the same engine takes the plug-in once it is
    // given the right argument.
    QVERIFY(m_sql.install(engine, engine->globalObject().property(QStringLiteral("scriptEngine"))).isQObject());
    QCOMPARE(SqlPostHost::run(bare, QStringLiteral("typeof VORN_SQL")).toString(), QStringLiteral("function"));
}

void tst_PluginSql::constructorFunction()
{
    QCOMPARE(run(QStringLiteral("VORN_SQL.name")).toString(), QStringLiteral("VORN_SQL"));
    QCOMPARE(run(QStringLiteral("VORN_SQL.length")).toInt32(), 1);
    // The constructor is read-only. The assignment has no effect, so its type is still function
    // afterwards.
    run(QStringLiteral("VORN_SQL = 5"));
    QCOMPARE(run(QStringLiteral("typeof VORN_SQL")).toString(), QStringLiteral("function"));
    // Called without `new` it still returns an object, hence "true", followed by isOpen of a new
    // connection, "false".
    QCOMPARE(run(QStringLiteral("String(VORN_SQL() instanceof Object) + (new VORN_SQL()).isOpen")).toString(),
             QStringLiteral("truefalse"));
}

void tst_PluginSql::connectionNames_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("name");
    QTest::newRow("no argument") << "new VORN_SQL()" << "sql";
    QTest::newRow("a name") << "new VORN_SQL('orders')" << "orders";
    QTest::newRow("without new") << "VORN_SQL('orders')" << "orders";
    QTest::newRow("empty text") << "new VORN_SQL('')" << "sql";
    // Only a non-empty text counts as a name; a number falls back to the default just as no
    // argument does.
    QTest::newRow("a number") << "new VORN_SQL(5)" << "sql";
}

void tst_PluginSql::connectionNames()
{
    QFETCH(QString, call);
    QFETCH(QString, name);
    QCOMPARE(run(call + QStringLiteral(".objectName")).toString(), name);
    // Several connections may share a script name.
    QCOMPARE(run(call + QStringLiteral(".objectName")).toString(), name);
}

void tst_PluginSql::newConnectionDefaults()
{
    const QScriptValue state = run(QStringLiteral(
        "var db = new VORN_SQL(); [db.port, db.enableNull, db.timeNotUse, db.isValid, db.isOpen, db.isRunning,"
        " db.traceLog, db.taskSize(), db.isDriverAvailable('QSQLITE'), db.lastError, db.affectedRows].join()"));
    // The empty field before the last 0 is lastError, which joins as an empty text.
    QCOMPARE(state.toString(), QStringLiteral("-1,true,720000,false,false,false,false,0,false,,0"));
    const QStringList drivers = run(QStringLiteral("db.drivers.join()")).toString().split(QLatin1Char(','));
    QVERIFY(drivers.contains(QStringLiteral("QSQLITE")));
    QVERIFY(drivers.contains(QStringLiteral("QPSQL")));
}

void tst_PluginSql::idleLimitHasAFloor_data()
{
    QTest::addColumn<int>("written");
    QTest::addColumn<int>("read");
    // A value under 60000 is raised to it, while a larger one is kept as written.
    QTest::newRow("below the floor") << 1000 << 60000;
    QTest::newRow("above the floor") << 90000 << 90000;
}

void tst_PluginSql::idleLimitHasAFloor()
{
    QFETCH(int, written);
    QFETCH(int, read);
    QCOMPARE(run(QStringLiteral("var db = new VORN_SQL(); db.timeNotUse = %1; db.timeNotUse").arg(written)).toInt32(), read);
}

void tst_PluginSql::sharedFunctionsAreHidden()
{
    run(QStringLiteral("var db = new VORN_SQL(); var keys = []; for (var k in db) keys.push(k);"));
    for (const char* name : {"countersAll", "tag", "query_thread", "exec_thread"}) {
        // Hidden means left out of for-in but still found by the `in` operator, so both are
        // checked.
        QCOMPARE(run(QStringLiteral("keys.indexOf('%1')").arg(QLatin1String(name))).toInt32(), -1);
        QVERIFY(run(QStringLiteral("'%1' in db").arg(QLatin1String(name))).toBool());
    }
    QCOMPARE(run(QStringLiteral("typeof db.query_thread + typeof db.exec_thread")).toString(),
             QStringLiteral("functionfunction"));
    // Neither the assignment nor the delete takes effect, so a script cannot lose the listing by
    // accident.
    QCOMPARE(run(QStringLiteral("db.countersAll = 1; delete db.countersAll; typeof db.countersAll")).toString(),
             QStringLiteral("function"));
    // indexOf() gives -1 for a missing key, so the sum is -2 only when both names are absent.
    QCOMPARE(run(QStringLiteral("var pk = []; for (var k in sqlPlugin) pk.push(k); pk.indexOf('counters') + pk.indexOf('tag')"))
                 .toInt32(), -2);
}

void tst_PluginSql::listingFollowsTheLiveConnections()
{
    QCOMPARE(run(QStringLiteral("sqlPlugin.counters().length")).toInt32(), 0);
    // The globals keep the three wrappers referenced, so garbage collection cannot remove a
    // connection during the test.
    run(QStringLiteral("var a = lite('a'); var b = lite('b'); var c = lite('c');"));
    QCOMPARE(run(QStringLiteral("sqlPlugin.counters().map(function (m) { return m.dbObjectName }).join()")).toString(),
             QStringLiteral("a,b,c"));
    // Destroying the C++ object takes the connection out of the registry; the others keep their
    // order.
    delete run(QStringLiteral("b")).toQObject();
    QCOMPARE(run(QStringLiteral("a.countersAll().map(function (m) { return m.dbObjectName }).join()")).toString(),
             QStringLiteral("a,c"));
}

void tst_PluginSql::counterMapKeys()
{
    // One statement succeeds and one fails, so cnt_sql_ok and cnt_sql_er are both expected to be
    // 1.
    run(QStringLiteral("var db = lite('keys'); db.open(); db.query('select 1'); db.query('select nonsense');"
                       "var listed = sqlPlugin.counters()[0]; var own = db.counters();"
                       "function keys(m) { var k = []; for (var n in m) k.push(n); return k.join(); }"));
    // for-in follows the order of insertion, so this fixes the order of the keys as well as their
    // names. dbObjectName is not among them, although it can be read.
    QCOMPARE(run(QStringLiteral("keys(listed)")).toString(),
             QStringLiteral("postName,connectionName,is_opened,cnt_open,cnt_opened,cnt_closed,cnt_sql_ok,cnt_sql_er,"
                            "driver,database,user,host,subscribeEvents"));
    // A connection's own map carries no postName, unlike the shared listing; passing the engine to
    // counters() adds it.
    QCOMPARE(run(QStringLiteral("listed.postName + ':' + ('postName' in own) + ':' + own.dbObjectName")).toString(),
             QStringLiteral("p1:false:keys"));
    QCOMPARE(run(QStringLiteral("db.counters(scriptEngine).postName")).toString(), QStringLiteral("p1"));
    QCOMPARE(run(QStringLiteral("[typeof own.is_opened, own.is_opened, own.cnt_open, own.cnt_opened, own.cnt_sql_ok,"
                                " own.cnt_sql_er, own.driver, 'thr_sql_queue' in own].join()")).toString(),
             QStringLiteral("number,1,1,1,1,1,QSQLITE,false"));
    // The entries can be neither written nor deleted, so the counter still reads 1.
    QCOMPARE(run(QStringLiteral("own.cnt_open = 7; delete own.cnt_open; own.cnt_open")).toInt32(), 1);
    // A map is a snapshot, so it is fetched again to see the close.
    run(QStringLiteral("db.close(); own = db.counters();"));
    QCOMPARE(run(QStringLiteral("[own.is_opened, own.cnt_closed].join()")).toString(), QStringLiteral("0,1"));
}

void tst_PluginSql::counterMapHost_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("host");
    QTest::newRow("port given") << 5432 << "db.example:5432";
    QTest::newRow("port 0") << 0 << "db.example";
    // The port is appended only when one is really set: 5432 gives db.example:5432, while 0 and
    // the default -1 leave the bare host name.
    QTest::newRow("default port") << -1 << "db.example";
}

void tst_PluginSql::counterMapHost()
{
    QFETCH(int, port);
    QFETCH(QString, host);
    QCOMPARE(run(QStringLiteral("var db = new VORN_SQL(); db.hostName = 'db.example'; db.port = %1; db.counters().host")
                     .arg(port)).toString(), host);
}

void tst_PluginSql::countersNeverShowThePassword_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain database name") << "orders" << "orders";
    // The value after PWD is masked up to the semicolon, and the rest of the string stays
    // readable.
    QTest::newRow("connection string") << "DRIVER={PG};SERVER=h;UID=u;PWD=s3cr3t;" << "DRIVER={PG};SERVER=h;UID=u;PWD=****;";
    // The text here is not the password set on the connection, so the key alone triggers the mask.
    // Case and the space before the equals sign do not matter, and the value is masked to its end,
    // spaces included.
    QTest::newRow("password key") << "host=h;Password = hidden value" << "host=h;Password =****";
    // No key here: the connection's password is found inside the name and replaced by itself.
    QTest::newRow("the password itself") << "file_s3cr3t.db" << "file_****.db";
}

void tst_PluginSql::countersNeverShowThePassword()
{
    QFETCH(QString, database);
    QFETCH(QString, shown);
    // Passed as a global rather than pasted into the code, so the text needs no quoting for the
    // script.
    m_sql.engine()->globalObject().setProperty(QStringLiteral("given"), database);
    run(QStringLiteral("var db = new VORN_SQL(); db.driverName = 'QODBC'; db.password = 's3cr3t'; db.databaseName = given;"));
    const QString listing = run(QStringLiteral("JSON.stringify(db.counters()) + JSON.stringify(sqlPlugin.counters())")).toString();
    QVERIFY2(!listing.contains(QStringLiteral("s3cr3t")), qPrintable(listing));
    QCOMPARE(run(QStringLiteral("db.counters().database")).toString(), shown);
    // Only the counter map is masked; the property still returns the name as it was written, which
    // the connection needs.
    QCOMPARE(run(QStringLiteral("db.databaseName")).toString(), database);
}

void tst_PluginSql::tagIsSharedAsACopy()
{
    VornPost* second = m_sql.addPost(QStringLiteral("p2"));
    // The tag is static and belongs to no post, so it is cleared first instead of relying on a
    // fresh start.
    run(QStringLiteral("sqlPlugin.tag = undefined"));
    QCOMPARE(SqlPostHost::run(second, QStringLiteral("typeof sqlPlugin.tag")).toString(), QStringLiteral("undefined"));
    run(QStringLiteral("var db = new VORN_SQL(); db.tag = {count: 2, list: [1, 'a']}"));
    // The second post changes the object it was given and reads the tag again: count is still 2,
    // so each read yields a separate copy.
    QCOMPARE(SqlPostHost::run(second, QStringLiteral("var t = sqlPlugin.tag; t.count = 3; JSON.stringify(sqlPlugin.tag)")).toString(),
             QStringLiteral("{\"count\":2,\"list\":[1,\"a\"]}"));
    SqlPostHost::run(second, QStringLiteral("(new VORN_SQL()).tag = 'next'"));
    // A write through another post's connection is seen both through a connection and through the
    // plug-in object, hence the word twice.
    QCOMPARE(run(QStringLiteral("db.tag + sqlPlugin.tag")).toString(), QStringLiteral("nextnext"));
    QCOMPARE(run(QStringLiteral("var k = []; for (var n in db) k.push(n); k.indexOf('tag')")).toInt32(), -1);
}

void tst_PluginSql::tracingIsReportedOnChange()
{
    // Tracing is switched on twice, by method and by property, but only the first changes the
    // state, so one message is expected.
    run(QStringLiteral("var db = new VORN_SQL(); db.enableTraceLog(); db.traceLog = true;"));
    QCOMPARE(m_sql.host.logSince().count(QStringLiteral("трассировка включена")), 1);
    run(QStringLiteral("db.disableTraceLog()"));
    QCOMPARE(m_sql.host.logSince().count(QStringLiteral("трассировка выключена")), 1);
    QCOMPARE(run(QStringLiteral("db.traceLog")).toBool(), false);
}

VORN_POST_TEST_MAIN(tst_PluginSql)
#include "tst_pluginsql.moc"
