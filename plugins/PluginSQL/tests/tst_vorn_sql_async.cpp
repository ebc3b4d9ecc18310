/*
 * Queues statements for a worker thread that has its own database connection, and checks what
 * comes back to the script thread. A call puts a task in the queue and starts the thread if
 * needed; the outcome reaches a callback or, without one, the query_finish signal. Both are
 * delivered in the script thread, so a test either lets the event loop run with the QTRY macros or
 * relies on a close or destructor that delivers them before it returns. To hold the worker at a
 * known point, some tests take an exclusive lock through a second connection named holder. The
 * later tests follow what happens to tasks in progress and tasks still waiting when the thread is
 * stopped.
 */
#include <QSqlDatabase>
#include <QtTest>

#include "sqlposthost.h"

// Asynchronous statements on SQLite files: the call forms of exec_thread and
// query_thread, the shapes in which results come back, the queue and the
// worker thread's life.
class tst_VornSqlAsync : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void callbackGetsResultErrorAndDuration();
    void callbackWithContextAndExtraArguments();
    void queryFinishShapes_data();
    void queryFinishShapes();
    void severalStatements();
    void statementHeadBindsValues();
    void deeplyNestedValuesAreRefused();
    void failingMiddleStatement();
    void transactionTextInATask();
    void emptyStatement();
    void taskWithoutStatements();
    void callForms_data();
    void callForms();
    void detachedFunction();
    void closedConnection();
    void tasksRunInCallOrder();
    void threadLifeAndCounters();
    void threadConnectionFailureFailsEveryTask();
    void callbackMayRunSynchronousStatements();
    void throwingCallbackIsReported();
    void fullQueueRefusesTheCall();
    void destroyedConnectionFinishesItsTasks();
    void stopTimeOutLeavesTheThreadToEnd();
    void closeWorksThroughTheQueue();
    void callbacksMayQueueWhileTheCloseWaits();
    void closeKeepsToTimeoutEnd();
    void closeWaitsNoLongerThanTimeoutEnd();
    void destructionWaitsWithABound();

private:
    // Returns as soon as the script has run; a task queued by the script may still be waiting
    // then.
    QScriptValue run(const QString& code) { return m_sql.run(code); }
    QString text(const QString& code) { return run(code).toString(); }

    SqlPostHost m_sql;
};

void tst_VornSqlAsync::init()
{
    QVERIFY(m_sql.start());
    // Two rows are in t before each test, and the counts further down build on them. remember()
    // records this and all arguments of a callback, and finishes does the same for query_finish;
    // slice copies arguments, which is not a real array.
    run(QStringLiteral("var db = lite(); db.open(); db.query('create table t (a integer, b text)');"
                       "db.query(\"insert into t values (1, 'x'), (2, 'y')\");"
                       "var calls = []; function remember() { calls.push({self: this, args: Array.prototype.slice.call(arguments)}) }"
                       "var finishes = []; db.query_finish.connect(function () { finishes.push(Array.prototype.slice.call(arguments)) });"));
}

void tst_VornSqlAsync::cleanup()
{
    m_sql.stop();
}

void tst_VornSqlAsync::callbackGetsResultErrorAndDuration()
{
    // The true only says that the task was accepted; the callback comes later.
    QCOMPARE(run(QStringLiteral("var before = db.queryResult; db.query_thread(remember, 'select a, b from t order by a')")).toBool(), true);
    // The wait keeps the event loop running, without which the callback would not be delivered.
    QTRY_COMPARE(run(QStringLiteral("calls.length")).toInt32(), 1);
    // On success the callback gets three arguments: the result, false in the place of the error,
    // and the duration. Without a context of the caller's own, this is an object whose db member
    // is the connection.
    QCOMPARE(text(QStringLiteral("var c = calls[0]; [c.args.length, c.args[0].a.join('|'), c.args[0].rows, c.args[1],"
                                 " typeof c.args[2], c.self.db === db].join()")),
             QStringLiteral("3,1|2,2,false,number,true"));
    // An asynchronous result does not replace db.queryResult, and a task with a callback emits no
    // query_finish.
    QCOMPARE(text(QStringLiteral("(db.queryResult === before) + ':' + finishes.length")), QStringLiteral("true:0"));
}

void tst_VornSqlAsync::callbackWithContextAndExtraArguments()
{
    // One task succeeds and one fails with the same context and extra arguments, because the two
    // outcomes put the extra arguments at different positions.
    run(QStringLiteral("var ctx = {name: 'ctx'};"
                       "db.query_thread(ctx, remember, 'select a from t', ['tag']);"
                       "db.query_thread(ctx, remember, 'select nonsense', ['tag']);"));
    QTRY_COMPARE(run(QStringLiteral("calls.length")).toInt32(), 2);
    QCOMPARE(text(QStringLiteral("var c = calls[0]; [c.self.name, c.args.length, c.args[3]].join()")), QStringLiteral("ctx,4,tag"));
    // A failure puts false in front and so has one argument more than a success: false, an empty
    // object, the error text, the duration, and then the tag at index 4 instead of 3.
    QCOMPARE(text(QStringLiteral("var f = calls[1]; [f.self.name, f.args.length, f.args[0], f.args[4], /nonsense/.test(f.args[2])].join()")),
             QStringLiteral("ctx,5,false,tag,true"));
}

// The signal has four arguments either way. A success is result, false, duration, true; a failure
// is false, an empty object, the error text and the duration.
void tst_VornSqlAsync::queryFinishShapes_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("shape");
    QTest::newRow("success") << "select a from t order by a" << "object:1|2,false,number,true";
    QTest::newRow("failure") << "select nonsense" << "false,object:,error,number";
}

void tst_VornSqlAsync::queryFinishShapes()
{
    QFETCH(QString, sql);
    QFETCH(QString, shape);
    m_sql.engine()->globalObject().setProperty(QStringLiteral("sql"), sql);
    QCOMPARE(run(QStringLiteral("db.query_thread(sql)")).toBool(), true);
    QTRY_COMPARE(run(QStringLiteral("finishes.length")).toInt32(), 1);
    // The duration and the wording of an error vary between runs, so numbers and strings are
    // reduced to their kind, and only booleans and the values of column a are compared exactly.
    QCOMPARE(text(QStringLiteral("finishes[0].map(function (v) {"
                                 " return typeof v === 'object' ? 'object:' + (v.a ? v.a.join('|') : '')"
                                 " : typeof v === 'string' ? 'error' : typeof v === 'number' ? 'number' : String(v) }).join()")),
             shape);
}

void tst_VornSqlAsync::severalStatements()
{
    // An array of statements is one task with one callback. Its first argument is then an array of
    // results and its second an array of error entries, both in statement order.
    run(QStringLiteral("db.query_thread(remember, ['select a from t where a = 1', 'select b from t where a = 2'])"));
    QTRY_COMPARE(run(QStringLiteral("calls.length")).toInt32(), 1);
    QCOMPARE(text(QStringLiteral("var c = calls[0].args; [c.length, c[0].length, c[0][0].a[0], c[0][1].b[0], c[1].join('|')].join()")),
             QStringLiteral("3,2,1,y,false|false"));
    QCOMPARE(run(QStringLiteral("db.affectedRows")).toInt32(), 0);
}

void tst_VornSqlAsync::statementHeadBindsValues()
{
    // The head and its values are joined into one statement with bound values, as in the
    // synchronous exec().
    QCOMPARE(run(QStringLiteral("db.exec_thread(remember, 'INSERT INTO t (a, b) VALUES', [3, \"z'); drop table t; --\"])")).toBool(),
             true);
    QTRY_COMPARE(run(QStringLiteral("calls.length")).toInt32(), 1);
    // The quote and the SQL text after it were stored unchanged. The script's connection sees the
    // row because both connections work on the same file.
    QCOMPARE(text(QStringLiteral("[calls[0].args[0].numRowsAffected, calls[0].args[1],"
                                 " db.query('select b from t where a = 3').b[0]].join()")),
             QStringLiteral("1,false,z'); drop table t; --"));
}

// A task's values nested deeper than any row are refused when it is
// queued, in either form of the call.
void tst_VornSqlAsync::deeplyNestedValuesAreRefused()
{
    // attempt() turns an exception into text: here the refusal is thrown to the caller, while the
    // synchronous exec() answers false.
    run(QStringLiteral("function nested(n) { var a = 'x'; for (var i = 0; i < n; ++i) a = [a]; return a; }"
                       "function attempt(f) { try { return f(); } catch (e) { return e.name + ': ' + e.message; } }"));
    QCOMPARE(text(QStringLiteral("attempt(function () { return db.exec_thread(remember, 'INSERT INTO t (a, b) VALUES', [1, nested(100000)]); })")),
             QStringLiteral("TypeError: значение вложено глубже 64 уровней"));
    // In this form the statements are an array and each has its own array of arguments, so the
    // deep value sits one level further in.
    QCOMPARE(text(QStringLiteral("attempt(function () { return db.exec_thread(['INSERT INTO t (a, b) VALUES'], [[1, nested(100000)]]); })")),
             QStringLiteral("TypeError: значение вложено глубже 64 уровней"));
    // Nothing was queued by the refused calls, so the single callback awaited below belongs to
    // this task.
    QCOMPARE(run(QStringLiteral("db.exec_thread(remember, 'INSERT INTO t (a, b) VALUES', [4, 'shallow'])")).toBool(), true);
    QTRY_COMPARE(run(QStringLiteral("calls.length")).toInt32(), 1);
    QCOMPARE(text(QStringLiteral("db.query('select b from t where a = 4').b[0]")), QStringLiteral("shallow"));
}

void tst_VornSqlAsync::failingMiddleStatement()
{
    // The statement after the failing one still runs, and its insert is stored.
    run(QStringLiteral("db.query_thread(remember, ['select a from t', 'select nonsense', \"insert into t values (3, 'z')\"])"));
    QTRY_COMPARE(run(QStringLiteral("calls.length")).toInt32(), 1);
    // One failure gives the whole task the failure form. Results and errors stay aligned with the
    // statements: entry 1 is an empty object with an error text, while entries 0 and 2 have false
    // as their error.
    QCOMPARE(text(QStringLiteral("var c = calls[0].args; [c[0], Object.keys(c[1][1]).length, /nonsense/.test(c[2][1]), c[2][0], c[2][2],"
                                 " c[1][2].numRowsAffected].join()")),
             QStringLiteral("false,0,true,false,false,1"));
    // The value is that of the insert, the last statement of the task.
    QCOMPARE(run(QStringLiteral("db.affectedRows")).toInt32(), 1);
    // The two rows of init() and the inserted one.
    QCOMPARE(run(QStringLiteral("db.query('select count(*) as n from t').n[0]")).toInt32(), 3);
}

void tst_VornSqlAsync::transactionTextInATask()
{
    // This failure keeps the three arguments of a success: the rollback's place holds an empty
    // object among the results and undefined among the errors, and the select after it still
    // delivers its rows.
    run(QStringLiteral("db.query_thread(remember, ['rollback', 'select a from t order by a'])"));
    QTRY_COMPARE(run(QStringLiteral("calls.length")).toInt32(), 1);
    // No transaction is open on the thread's connection, so the rollback fails.
    QCOMPARE(text(QStringLiteral("var c = calls[0].args; [c.length, Object.keys(c[0][0]).length, typeof c[1][0], c[0][1].a.join('|'), c[1][1]].join()")),
             QStringLiteral("3,0,undefined,1|2,false"));
}

void tst_VornSqlAsync::emptyStatement()
{
    run(QStringLiteral("db.query_thread('')"));
    QTRY_COMPARE(run(QStringLiteral("finishes.length")).toInt32(), 1);
    // Unlike a statement the database rejects, an empty one gives no error text and no empty
    // object, just false three times; the reason is in the log.
    QCOMPARE(text(QStringLiteral("finishes[0].slice(0, 3).join()")), QStringLiteral("false,false,false"));
    QVERIFY(m_sql.host.logHas(QStringLiteral("пустой запрос")));
}

void tst_VornSqlAsync::taskWithoutStatements()
{
    // A number is neither a statement nor a callback, yet the call is accepted as a task with
    // nothing to run.
    QCOMPARE(run(QStringLiteral("db.query_thread(5)")).toBool(), true);
    QTRY_COMPARE(run(QStringLiteral("finishes.length")).toInt32(), 1);
    // The signal has the form of a success, ending in true, with false in the place of the result.
    // The duration at index 2 is left out of the comparison.
    QCOMPARE(text(QStringLiteral("[finishes[0][0], finishes[0][1], finishes[0][3]].join()")), QStringLiteral("false,false,true"));
}

void tst_VornSqlAsync::callForms_data()
{
    // Compared in full with the thrown message, so a change of wording there has to be made here
    // as well.
    const QString execUsage = QStringLiteral(
        "использовать как db.exec_thread(sql, arg[])  or  db.exec_thread(func, sql, arg[])  or"
        "  db.exec_thread(ctx, func, sql, arg[], args[])");
    const QString queryUsage = QStringLiteral(
        "использовать как db.query_thread(sql)  or  db.query_thread(func, sql)  or  db.query_thread(ctx, func, sql)");
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("error");
    QTest::newRow("no argument") << "db.query_thread()" << queryUsage;
    QTest::newRow("six arguments") << "db.exec_thread('p', [1], [2], [3], [4], [5])" << execUsage;
    // An object in first place is taken as the context and must be followed by a function.
    QTest::newRow("context without callback") << "db.query_thread({}, 'select 1')" << queryUsage;
    QTest::newRow("statement array holding a number") << "db.query_thread(['select 1', 2])" << queryUsage;
    QTest::newRow("statements then a callback") << "db.exec_thread(['p', 'q'], function () {})" << execUsage;
    // Two statements need two argument arrays, and one is given.
    QTest::newRow("argument arrays short of the statements")
        << "db.exec_thread(['p', 'q'], [[1]])"
        << "количество аргументов не соответствует количеству запросов: db.exec_thread(['p','q'], [[arg1], ...])";
    // The number of arrays matches, but the second statement's array is empty, which gets a
    // message of its own.
    QTest::newRow("an empty argument array")
        << "db.exec_thread(['p', 'q'], [[1, 2], []])"
        << "каждому запросу необходим массив аргументов: db.exec_thread(['p','q'], [[arg1, ...], ...])";
    // An empty error text marks a call that must be accepted.
    QTest::newRow("extra strings are ignored") << "db.query_thread('select 1', 'select 2')" << "";
    QTest::newRow("callback without context") << "db.exec_thread(function () {}, 'p')" << "";
}

void tst_VornSqlAsync::callForms()
{
    QFETCH(QString, call);
    QFETCH(QString, error);
    // The snippet yields the call's return value or, if it throws, the exception object, so one
    // variable serves both kinds of row.
    const QScriptValue result = run(QStringLiteral("try { %1 } catch (e) { e }").arg(call));
    if (error.isEmpty()) {
        QCOMPARE(result.toBool(), true);
        return;
    }
    QCOMPARE(result.property(QStringLiteral("name")).toString(), QStringLiteral("TypeError"));
    QCOMPARE(result.property(QStringLiteral("message")).toString(), error);
    // A refused call leaves nothing in the queue.
    QCOMPARE(run(QStringLiteral("db.taskSize()")).toInt32(), 0);
}

void tst_VornSqlAsync::detachedFunction()
{
    // Taken off its object, the function is called without the connection as this. It throws the
    // usage text with a line about the lost object in front.
    const QScriptValue error = run(QStringLiteral("var f = db.query_thread; try { f('select 1') } catch (e) { e.message }"));
    QCOMPARE(error.toString(), QStringLiteral("потерян объект VORN_SQL\nиспользовать как db.query_thread(sql)  or  "
                                              "db.query_thread(func, sql)  or  db.query_thread(ctx, func, sql)"));
}

void tst_VornSqlAsync::closedConnection()
{
    run(QStringLiteral("var closed = lite()"));
    // By default a closed connection refuses with false; with traceLog on, the same call below
    // throws instead.
    QCOMPARE(text(QStringLiteral("String(closed.query_thread('select 1'))")), QStringLiteral("false"));
    const QString error = text(QStringLiteral("closed.traceLog = true; try { closed.query_thread('select 1') } catch (e) { e.message }"));
    QVERIFY2(error.startsWith(QStringLiteral("не открыто соединение с ':-1:")), qPrintable(error));
}

void tst_VornSqlAsync::tasksRunInCallOrder()
{
    // note() binds a tag to each callback, so the recorded order is that of the callbacks. An
    // insert, a select and an update are mixed because reads and writes share one queue.
    run(QStringLiteral("var order = []; function note(tag) { return function (r) { order.push(tag) } }"
                       "db.query_thread(note(1), \"insert into t values (10, 'a')\");"
                       "db.query_thread(note(2), 'select count(*) as n from t');"
                       "db.query_thread(note(3), \"update t set b = 'c' where a = 10\");"));
    QTRY_COMPARE(text(QStringLiteral("order.join()")), QStringLiteral("1,2,3"));
}

void tst_VornSqlAsync::threadLifeAndCounters()
{
    // Connected before the first start, so that both counts cover the whole life of the thread.
    run(QStringLiteral("var starts = 0, ends = 0; db.started.connect(function () { ++starts }); db.finished.connect(function () { ++ends });"));
    // The thread's counters are missing altogether until there is a thread.
    QCOMPARE(text(QStringLiteral("'thr_sql_queue' in db.counters()")), QStringLiteral("false"));
    // Starting a running thread answers true but starts no second one; starts is still 1 when it
    // is compared below.
    QCOMPARE(text(QStringLiteral("[db.start_thread(), db.isRunning, db.start_thread()].join()")), QStringLiteral("true,true,true"));
    // The worker opens its own connection, named after the script's with "_thr" added. This
    // happens in the other thread, so the name has to be waited for.
    QTRY_VERIFY(QSqlDatabase::connectionNames().contains(text(QStringLiteral("db.connectionName")) + QStringLiteral("_thr")));
    run(QStringLiteral("db.query_thread(remember, 'select 1')"));
    QTRY_COMPARE(run(QStringLiteral("calls.length")).toInt32(), 1);
    QCOMPARE(text(QStringLiteral("var c = db.counters(); [c.thr_sql_queue, c.thr_sql_finish, c.thr_sql_currMs, typeof c.thr_notUsedMs].join()")),
             QStringLiteral("0,1,0,number"));
    run(QStringLiteral("db.stop_thread(-5)"));
    QTRY_COMPARE(text(QStringLiteral("[db.isRunning, starts, ends].join()")), QStringLiteral("false,1,1"));
    // The worker takes its connection out of Qt's registry before isRunning turns false; a
    // leftover name would be in the way of the next start.
    QVERIFY(!QSqlDatabase::connectionNames().contains(text(QStringLiteral("db.connectionName")) + QStringLiteral("_thr")));
    // A task queued after a stop starts the thread again, which is why starts becomes 2.
    run(QStringLiteral("db.query_thread(remember, 'select 2')"));
    QTRY_COMPARE(run(QStringLiteral("calls.length")).toInt32(), 2);
    QCOMPARE(text(QStringLiteral("[calls[1].args[0].fields, starts].join()")), QStringLiteral("1,2"));
    // The 4 counts statements of both connections: the create and the insert of init() and the two
    // selects run by the worker. close() also ends the thread.
    QCOMPARE(text(QStringLiteral("db.close(); [db.isRunning, db.counters().cnt_sql_ok].join()")), QStringLiteral("false,4"));
}

// The database's folder is gone before the worker opens its connection:
// every task reaches its callback with the reason the open failed.
void tst_VornSqlAsync::threadConnectionFailureFailsEveryTask()
{
    const QString folder = SqlPostHost::path(QStringLiteral("data/gone"));
    QVERIFY(QDir().mkpath(folder));
    m_sql.engine()->globalObject().setProperty(QStringLiteral("folder"), folder);
    // The script's connection has the file open before the folder goes, so it goes on accepting
    // tasks, and only the worker's own open can fail.
    run(QStringLiteral("var gone = lite(); gone.databaseName = folder + '/x.db'; gone.open();"
                       "gone.query('create table g (v integer)'); gone.close(); gone.open();"));
    // The file has to go first, since rmdir() removes only an empty folder.
    QVERIFY(QFile::remove(folder + QStringLiteral("/x.db")) && QDir().rmdir(folder));
    run(QStringLiteral("for (var i = 0; i < 5; ++i) gone.exec_thread(remember, 'INSERT INTO g (v) VALUES', [i]);"));
    QTRY_COMPARE(run(QStringLiteral("calls.length")).toInt32(), 5);
    const QString outcomes = text(QStringLiteral(
        "calls.map(function (c) { return c.args.length + ':' + c.args.slice(0, 3).join('|') }).join('\\n')"));
    qInfo("%s", qPrintable(outcomes));
    // After a failed open the thread ends without being asked to.
    QTRY_VERIFY(!run(QStringLiteral("gone.isRunning")).toBool());
    QVERIFY(!text(QStringLiteral("gone.lastErrors.databaseText")).isEmpty());
    // All five tasks get the failure form, and the text at index 2 is the one the connection
    // itself reports in lastErrors.
    QCOMPARE(text(QStringLiteral("calls.filter(function (c) { return c.args.length === 4 && c.args[0] === false"
                                 " && c.args[2] === gone.lastErrors.databaseText }).length")),
             QStringLiteral("5"));
}

void tst_VornSqlAsync::callbackMayRunSynchronousStatements()
{
    // The count of 2 plus the 2 rows in r gives 4. r.a is read after the inner query, so a
    // synchronous statement must not empty the result the callback was given.
    run(QStringLiteral("var inner; db.query_thread(function (r) { inner = db.query('select count(*) as n from t').n[0] + r.a.length }, 'select a from t')"));
    QTRY_COMPARE(run(QStringLiteral("inner")).toInt32(), 4);
}

void tst_VornSqlAsync::throwingCallbackIsReported()
{
    // The second task shows that an exception in one callback does not keep the next from being
    // delivered.
    run(QStringLiteral("db.query_thread(function () { throw new Error('from the callback') }, 'select 1');"
                       "db.query_thread(remember, 'select 2');"));
    QTRY_COMPARE(run(QStringLiteral("calls.length")).toInt32(), 1);
    QVERIFY(m_sql.host.logHas(QStringLiteral("исключение в обработчике SQL запроса: Error: from the callback")));
}

// The worker's insert waits for a lock another connection holds, so what
// follows it waits in the queue.
void tst_VornSqlAsync::fullQueueRefusesTheCall()
{
    const QString full = QStringLiteral("очередь SQL запросов заполнена (taskLimit = 2): запрос не принят");
    QCOMPARE(run(QStringLiteral("lite().taskLimit")).toInt32(), 50000);
    // The exclusive lock blocks the insert, and the busy timeout of 60000 ms makes it wait rather
    // than fail at once. The option must be set before the first task, because the worker's
    // connection is opened for that task.
    run(QStringLiteral("var holder = lite(); holder.databaseName = db.databaseName; holder.open(); holder.query('begin exclusive');"
                       "db.connectOptions = 'QSQLITE_BUSY_TIMEOUT=60000'; db.taskLimit = 2;"
                       "db.query_thread(remember, \"insert into t values (9, 'w')\");"));
    // The counter reaches 1 while the insert is still blocked, so here it shows that the worker
    // has taken the task. Without this wait the insert itself could use up one of the two places
    // in the queue.
    QTRY_COMPARE(run(QStringLiteral("db.counters().thr_sql_finish")).toInt32(), 1);
    // The limit covers waiting tasks and not the one being run: two selects are accepted, two
    // refused, and taskSize() is 2.
    QCOMPARE(text(QStringLiteral("var q = []; for (var i = 0; i < 4; ++i) q.push(db.query_thread(remember, 'select ' + i));"
                                 "[q.join(), db.taskSize(), db.lastError].join()")),
             QStringLiteral("true,true,false,false,2,") + full);
    // Two calls were refused, but the message is logged once.
    QCOMPARE(m_sql.host.logSince().count(full), 1);
    run(QStringLiteral("holder.query('rollback')"));
    // The insert and the two accepted selects; the refused calls bring no callback.
    QTRY_COMPARE(run(QStringLiteral("calls.length")).toInt32(), 3);
    QCOMPARE(text(QStringLiteral("calls.map(function (c) { return c.args[1] }).join()")), QStringLiteral("false,false,false"));
    // With the queue worked off, the connection accepts tasks again.
    QCOMPARE(run(QStringLiteral("db.query_thread(remember, 'select 5')")).toBool(), true);
}

// What the worker finishes while its connection goes reaches the callbacks;
// a callback cannot queue more work then. The last one asks, once the
// worker's statements no longer write lastError.
void tst_VornSqlAsync::destroyedConnectionFinishesItsTasks()
{
    // The last callback replaces remember() and calls it through apply, so its own call is
    // recorded like the other nineteen.
    run(QStringLiteral("var again = '';"
                       "for (var i = 0; i < 19; ++i) db.query_thread(remember, 'select ' + i + ' as n');"
                       "db.query_thread(function () { again = db.query_thread(remember, 'select 99') + ':' + db.lastError;"
                       " remember.apply(this, arguments) }, 'select 19 as n');"));
    // The destructor runs inside this statement. The counts below are compared without waiting, so
    // all twenty callbacks must have been called by the time it returns.
    delete run(QStringLiteral("db")).toQObject();
    QCOMPARE(run(QStringLiteral("calls.length")).toInt32(), 20);
    QCOMPARE(text(QStringLiteral("again")), QStringLiteral("false:соединение закрывается: SQL запрос не принят"));
    QCOMPARE(text(QStringLiteral("calls.map(function (c) { return c.args[0].n[0] }).join()")),
             QStringLiteral("0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19"));
    // The plugin no longer lists the deleted connection.
    QCOMPARE(run(QStringLiteral("sqlPlugin.counters().length")).toInt32(), 0);
    QVERIFY(!m_sql.host.logHas(QStringLiteral("не выполнено задач")));
}

void tst_VornSqlAsync::stopTimeOutLeavesTheThreadToEnd()
{
    // The worker's insert waits for a lock another connection holds, and
    // the SQLite driver cannot cancel it.
    run(QStringLiteral("var holder = lite(); holder.databaseName = db.databaseName; holder.open(); holder.query('begin exclusive');"
                       "db.connectOptions = 'QSQLITE_BUSY_TIMEOUT=60000'; db.traceLog = true;"
                       "db.query_thread(remember, \"insert into t values (9, 'w')\");"));
    // Makes sure that the insert has been taken up before the stop is requested.
    QTRY_COMPARE(run(QStringLiteral("db.counters().thr_sql_finish")).toInt32(), 1);
    run(QStringLiteral("db.stop_thread(10)"));
    QVERIFY(m_sql.host.logHas(QStringLiteral("SQL поток не остановился за 10 мс; запрос мог не поддержать отмену")));
    // Running out of time neither kills the thread nor marks it as ended.
    QCOMPARE(run(QStringLiteral("db.isRunning")).toBool(), true);
    // Releasing the lock lets the insert finish; the stop requested earlier then takes effect.
    run(QStringLiteral("holder.query('rollback')"));
    QTRY_COMPARE(run(QStringLiteral("db.isRunning")).toBool(), false);
    QTRY_COMPARE(run(QStringLiteral("calls.length")).toInt32(), 1);
    // The insert was completed, not dropped: 1 affected row, and 2 + 1 rows in the table.
    QCOMPARE(text(QStringLiteral("[calls[0].args[0].numRowsAffected, db.query('select count(*) as n from t').n[0]].join()")),
             QStringLiteral("1,3"));
}

// A close on a post that runs on: it returns once every queued task is
// done and its callback has run, the rows are stored, and the connection
// opens again for more.
void tst_VornSqlAsync::closeWorksThroughTheQueue()
{
    run(QStringLiteral("for (var i = 0; i < 200; ++i) db.exec_thread(remember, 'INSERT INTO t (a, b) VALUES', [100 + i, 'q']);"
                       "var waiting = db.taskSize(), closed = db.close();"));
    // Proves that tasks were still waiting when close() was called; with an empty queue the rest
    // would show nothing.
    QVERIFY(run(QStringLiteral("waiting")).toInt32() > 0);
    // Compared without waiting for events, so close() itself must have delivered the 200
    // callbacks.
    QCOMPARE(text(QStringLiteral("[closed, db.isOpen, db.isRunning, calls.length,"
                                 " calls.filter(function (c) { return c.args[0].numRowsAffected === 1 }).length].join()")),
             QStringLiteral("true,false,false,200,200"));
    // The 2 rows of init() and 200 new ones.
    QCOMPARE(text(QStringLiteral("db.open(); db.query('select count(*) as n from t').n[0]")), QStringLiteral("202"));
    QVERIFY(!m_sql.host.logHas(QStringLiteral("не выполнено задач")));
}

// What a callback queues while the close waits is worked through too; a
// close from a callback then does nothing.
void tst_VornSqlAsync::callbacksMayQueueWhileTheCloseWaits()
{
    // Each callback tries a close, records its answer, and queues the next insert while n is below
    // 5. One task from outside and four from callbacks make five.
    run(QStringLiteral("var inner = [];"
                       "function link(n) { return function () { remember.apply(this, arguments); inner.push(db.close());"
                       "  if (n < 5) db.exec_thread(link(n + 1), 'INSERT INTO t (a, b) VALUES', [n + 1, 'chain']) } }"
                       "db.exec_thread(link(1), 'INSERT INTO t (a, b) VALUES', [1, 'chain']);"
                       "var closed = db.close();"));
    // The inner calls all answer false, while the outer close, which was already waiting, answers
    // true.
    QCOMPARE(text(QStringLiteral("[closed, calls.length, inner.join('|'), db.isOpen].join()")),
             QStringLiteral("true,5,false|false|false|false|false,false"));
    QCOMPARE(text(QStringLiteral("db.open(); db.query(\"select count(*) as n from t where b = 'chain'\").n[0]")),
             QStringLiteral("5"));
}

// A queue that takes longer than timeout_end: the close returns with what
// is done stored, the rest reaches the callbacks failed with why (the
// statement it cut short "SQL запрос отменен"), and one line counts what
// never ran.
void tst_VornSqlAsync::closeKeepsToTimeoutEnd()
{
    // 200 statements that each count to 200000 are meant to outlast one second. The time limit is
    // set back right after the close, so that the end of the test is not held to it.
    run(QStringLiteral("server.timeout_end = 1000;"
                       "var slow = 'with recursive c(x) as (select 1 union all select x + 1 from c where x < 200000)"
                       " select count(*) as n from c';"
                       "for (var i = 0; i < 200; ++i) db.query_thread(remember, slow);"
                       "var closed = db.close(); server.timeout_end = 15000;"));
    // A completed task is known by its three arguments; the two kinds of failure counted next have
    // four and differ in their text.
    const int done = run(QStringLiteral("calls.filter(function (c) { return c.args.length === 3 }).length")).toInt32();
    const int dropped = run(QStringLiteral("calls.filter(function (c) { return c.args[0] === false"
                                           " && c.args[2] === 'SQL запрос не выполнен: поток остановлен' }).length")).toInt32();
    const int cut = run(QStringLiteral("calls.filter(function (c) { return c.args[0] === false"
                                       " && c.args[2] === 'SQL запрос отменен' }).length")).toInt32();
    qInfo("done %d, cut %d, dropped %d", done, cut, dropped);
    QCOMPARE(text(QStringLiteral("[closed, db.isOpen, calls.length].join()")), QStringLiteral("true,false,200"));
    // Guards the setup: on a machine fast enough to finish everything in time, the remaining
    // checks would prove nothing.
    QVERIFY2(dropped > 0, "the queue was done within timeout_end");
    // The worker runs one statement at a time, so at most one can be cut short; it is none if the
    // time runs out between two.
    QVERIFY(cut <= 1);
    // Every task ends in exactly one of the three ways, so none is lost or reported twice.
    QCOMPARE(done + cut + dropped, 200);
    // The logged number covers the tasks that were not started and leaves out the one cut short.
    QCOMPARE(m_sql.host.logSince().count(QStringLiteral("не выполнено задач: %1").arg(dropped)), 1);
}

// The close gives up on the insert, which waits for a lock far longer than
// timeout_end, and leaves the thread to end by itself.
void tst_VornSqlAsync::closeWaitsNoLongerThanTimeoutEnd()
{
    run(QStringLiteral("server.timeout_end = 1000;"
                       "var holder = lite(); holder.databaseName = db.databaseName; holder.open(); holder.query('begin exclusive');"
                       "db.connectOptions = 'QSQLITE_BUSY_TIMEOUT=60000';"
                       "db.query_thread(remember, \"insert into t values (9, 'w')\");"));
    QTRY_COMPARE(run(QStringLiteral("db.counters().thr_sql_finish")).toInt32(), 1);
    // The connection counts as closed although its thread is still running.
    QCOMPARE(text(QStringLiteral("[db.close(), db.isOpen, db.isRunning].join()")), QStringLiteral("true,false,true"));
    run(QStringLiteral("holder.query('rollback'); server.timeout_end = 15000;"));
    QTRY_COMPARE(run(QStringLiteral("db.isRunning")).toBool(), false);
    QTRY_COMPARE(run(QStringLiteral("calls.length")).toInt32(), 1);
    // The insert goes through once the lock is released, and its callback still runs after the
    // close.
    QCOMPARE(text(QStringLiteral("calls[0].args[0].numRowsAffected")), QStringLiteral("1"));
}

void tst_VornSqlAsync::destructionWaitsWithABound()
{
    // The worker's insert waits for a lock another connection holds; the
    // SQLite driver cannot cancel it, so once timeout_end has passed the
    // owner goes without its worker, and what waited behind the insert is
    // reported to its callbacks.
    run(QStringLiteral("server.timeout_end = 1000;"
                       "var holder = lite(); holder.databaseName = db.databaseName; holder.open();"
                       "holder.query('begin exclusive');"
                       "db.connectOptions = 'QSQLITE_BUSY_TIMEOUT=60000';"
                       "db.query_thread(remember, \"insert into t values (9, 'w')\");"));
    // Taken while the script can still reach the object, because both the search for the child and
    // the delete need the pointer.
    QObject* connection = run(QStringLiteral("db")).toQObject();
    // The insert must be in progress first, so that the two selects queued next are sure to wait
    // behind it.
    QTRY_COMPARE(run(QStringLiteral("db.counters().thr_sql_finish")).toInt32(), 1);
    run(QStringLiteral("db.query_thread(remember, 'select 1'); db.query_thread(remember, 'select 2');"));
    // QPointer turns null when its object is destroyed, which makes the worker's end visible from
    // here. The search has to come before the delete and takes the first child object found.
    QPointer<QObject> worker = connection->findChild<QObject*>();
    QElapsedTimer timer;
    timer.start();
    delete connection;
    // 20 seconds lies well above timeout_end and well below the 60 seconds the insert may wait, so
    // passing means that the destructor did not sit out the lock.
    QVERIFY2(timer.elapsed() < 20000, "the destructor waited for the statement");
    // QObject deletes its children along with itself, so a worker that is still there was no
    // longer a child when its owner went.
    QVERIFY(worker);
    QVERIFY(m_sql.host.logHas(QStringLiteral("SQL поток не остановился")));
    QVERIFY(m_sql.host.logHas(QStringLiteral("не выполнено задач: 2")));
    // Only the two waiting selects are reported; the insert in progress brings no callback.
    QCOMPARE(text(QStringLiteral("calls.map(function (c) { return [c.args[0], c.args[2]].join('|') }).join()")),
             QStringLiteral("false|SQL запрос не выполнен: поток остановлен,false|SQL запрос не выполнен: поток остановлен"));
    // With the lock gone the insert can end, and the worker after it.
    run(QStringLiteral("holder.query('rollback'); server.timeout_end = 15000;"));
    QTRY_VERIFY_WITH_TIMEOUT(worker.isNull(), 30000);
    // The late end of the insert adds no callback, as the connection it belonged to is gone.
    QCOMPARE(run(QStringLiteral("calls.length")).toInt32(), 2);
}

VORN_POST_TEST_MAIN(tst_VornSqlAsync)
#include "tst_vorn_sql_async.moc"
