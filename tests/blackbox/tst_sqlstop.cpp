#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <csignal>

#include "rawhttpclient.h"
#include "servicetree.h"

// The SQL plug-in's worker when its connection goes, on the staged host
// over SQLite: a close right after the worker started is not lost; a
// script's close() stores what the post queued, at SIGTERM (the end script
// of the samples) and while the post runs; when the connection goes with
// no close(), every task a post queued is either done or reported to its
// callback within timeout_end, with one log line that counts what was
// dropped. Another post answers HTTP throughout.
class tst_SqlStop : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void closeRightAfterAThreadStart();
    void stopFinishesOrReportsEveryTask();
    void endScriptCloseStoresEveryWrite();
    void closeOnARunningPostStoresEveryWrite();

private:
    // Serves the posts db (with the given init and end scripts) and plain.
    void serve(const QString& init, const QString& end = QString());
    QString ask(const QByteArray& target);
    // The counts of the db post's line "callbacks ok=… failed=… text=…".
    struct Callbacks
    {
        bool found = false;
        int ok = 0;
        int failed = 0;
        QString text;
    };
    Callbacks callbacks();
    int rows();

    ServiceTree* m_tree = nullptr;
};

namespace {

constexpr int kBurst = 20000;
// What the probe queued: at a few hundred inserts a second, SQLite
// is still at it when the stop comes.
constexpr int kWrites = 2000;
constexpr int kCloses = 5;
// Far beyond what the host needs: only a hang reaches it.
constexpr int kAnswerWaitMs = 60000;
constexpr int kExitWaitMs = 60000;

const char kDatabase[] = "data/stop.sqlite";
const char kDropped[] = "SQL запрос не выполнен: поток остановлен";
const char kDroppedCount[] = "не выполнено задач";

const char kPlain[] = "function ans(http) { http.respPlainText('plain:' + http.path); }\n";

const char kDbOpen[] =
    "post.loadPlugin('PluginSQL');\n"
    "function connection(name) {\n"
    "    var c = new VORN_SQL(name); c.driverName = 'QSQLITE';\n"
    "    c.databaseName = server.getAbsPath('../data') + '/stop.sqlite'; c.open(); return c;\n"
    "}\n"
    "var db = connection('db');\n"
    "db.query('create table t (v integer)');\n";

// Every insert into t counts a quarter of a million rows first, so a burst
// takes far longer than timeout_end.
const char kSlowInit[] =
    "server.timeout_end = 4000;\n"
    "db.query('create table f (x integer)');\n"
    "db.query('insert into f with recursive c(x) as (select 1 union all select x + 1 from c where x < 500) select x from c');\n"
    "db.query('create trigger slow after insert on t begin select count(*) from f a, f b; end');\n"
    "post.log('i', 'db ready');\n";

// Each insert counts forty thousand rows first, and the worker's
// connection does not wait for the disk: a thousand inserts take a second
// or two whatever the disk, and timeout_end leaves a loaded machine many
// times that.
const char kSteadyInit[] =
    "server.timeout_end = 60000;\n"
    "db.query('create table f (x integer)');\n"
    "db.query('insert into f with recursive c(x) as (select 1 union all select x + 1 from c where x < 200) select x from c');\n"
    "db.query('create trigger steady after insert on t begin select count(*) from f a, f b; end');\n"
    "db.query_thread('PRAGMA synchronous = OFF');\n"
    "post.log('i', 'db ready');\n";

// The end script of the samples, with a line that tells the test what
// still waited.
const char kCloseEnd[] =
    "post.log('i', 'waiting at the end ' + db.taskSize());\n"
    "db.close();\n"
    "post.finished();\n";

const char kDbCmd[] =
    "var accepted = 0, ok = 0, failed = 0, failText = '', closes = 0;\n"
    "function done(a, b, c) {\n"
    "    if (a === false) { ++failed; failText = c; } else { ++ok; }\n"
    "    if (ok + failed === accepted) post.log('i', 'callbacks ok=' + ok + ' failed=' + failed + ' text=' + failText);\n"
    "}\n"
    "function queue(n) {\n"
    "    for (var i = 0; i < n; ++i)\n"
    "        if (db.exec_thread(done, 'INSERT INTO t (v) VALUES', [i])) ++accepted;\n"
    "}\n"
    "function ans(http) {\n"
    "    if (http.path === '/close') {\n"
    "        var c = connection('closer');\n"
    "        c.query_thread(function () { post.log('i', 'close callback ' + (++closes)); }, 'select 1');\n"
    "        http.respPlainText('closed ' + c.close());\n"
    "        return;\n"
    "    }\n"
    "    if (http.path === '/writeclose') {\n"
    "        queue(%2);\n"
    "        var waiting = db.taskSize(), closed = db.close();\n"
    "        var rows = connection('count').query('select count(*) as n from t').n[0];\n"
    "        http.respPlainText([waiting, closed, db.isOpen, db.isRunning, ok, failed, rows].join());\n"
    "        return;\n"
    "    }\n"
    "    queue(http.path === '/writes' ? %2 : %1);\n"
    "    http.respPlainText('accepted ' + accepted);\n"
    "}\n";

QByteArray getRequest(const QByteArray& target)
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

} // namespace

void tst_SqlStop::serve(const QString& init, const QString& end)
{
    m_tree = new ServiceTree;
    QVERIFY(m_tree->isReady());
    QVERIFY(m_tree->install().copyPlugins({QStringLiteral("libVornPluginSQL.so")}));
    const QString handlers = end.isEmpty() ? QStringLiteral("cmd=\"cmd.js\"") : QStringLiteral("cmd=\"cmd.js\" end=\"end.js\"");
    m_tree->addPost(QStringLiteral("db"), QString::fromUtf8(kDbCmd).arg(kBurst).arg(kWrites), handlers);
    m_tree->addPost(QStringLiteral("plain"), QString::fromUtf8(kPlain));
    QVERIFY(m_tree->writeScript(QStringLiteral("db"), QStringLiteral("init.js"), QString::fromUtf8(kDbOpen) + init));
    if (!end.isEmpty())
        QVERIFY(m_tree->writeScript(QStringLiteral("db"), QStringLiteral("end.js"), end));
    QVERIFY2(m_tree->serve(), qPrintable(m_tree->output()));
    QVERIFY2(m_tree->waitFor(QStringLiteral("db ready")), qPrintable(m_tree->output()));
}

void tst_SqlStop::cleanup()
{
    delete m_tree;
    m_tree = nullptr;
}

QString tst_SqlStop::ask(const QByteArray& target)
{
    RawHttpClient client(m_tree->httpPort());
    client.send(getRequest(target));
    return QString::fromUtf8(ServiceTree::bodyOf(client.nextAnswer(kAnswerWaitMs)));
}

tst_SqlStop::Callbacks tst_SqlStop::callbacks()
{
    static const QRegularExpression summary(QStringLiteral("callbacks ok=(\\d+) failed=(\\d+) text=(.*)$"),
                                            QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = summary.match(m_tree->output());
    Callbacks c;
    c.found = match.hasMatch();
    c.ok = match.captured(1).toInt();
    c.failed = match.captured(2).toInt();
    c.text = match.captured(3).trimmed();
    return c;
}

int tst_SqlStop::rows()
{
    int rows = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(m_tree->install().path(QLatin1String(kDatabase)));
        if (db.open()) {
            QSqlQuery query(QStringLiteral("select count(*) from t"), db);
            if (query.next())
                rows = query.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return rows;
}

// The worker's start does not undo the stop that close() asks right after
// it: the close returns at once, the queued statement still reaches its
// callback, and the host goes on serving.
void tst_SqlStop::closeRightAfterAThreadStart()
{
    serve(QString::fromUtf8(kSlowInit));
    for (int i = 0; i < kCloses; ++i) {
        QCOMPARE(ask("/db/close"), QStringLiteral("closed true"));
        QCOMPARE(ask("/plain/between"), QStringLiteral("plain:/between"));
    }
    QTRY_VERIFY2_WITH_TIMEOUT(m_tree->output().count(QStringLiteral("close callback")) == kCloses,
                              qPrintable(m_tree->output()), kAnswerWaitMs);
    QVERIFY(m_tree->install().stop(SIGTERM, kExitWaitMs));
    QCOMPARE(m_tree->install().exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_tree->install().exitCode(), 0);
}

// No accepted task vanishes: what the worker finished before the end of
// timeout_end reached its callback with its result, the rest reached it
// with an error, and the log counts the rest once.
void tst_SqlStop::stopFinishesOrReportsEveryTask()
{
    serve(QString::fromUtf8(kSlowInit));
    QCOMPARE(ask("/db/burst"), QStringLiteral("accepted %1").arg(kBurst));
    QCOMPARE(ask("/plain/during"), QStringLiteral("plain:/during"));
    QElapsedTimer stopping;
    stopping.start();
    QVERIFY(m_tree->install().stop(SIGTERM, kExitWaitMs));
    qInfo("SIGTERM to exit: %lld ms", stopping.elapsed());
    QCOMPARE(m_tree->install().exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_tree->install().exitCode(), 0);

    const Callbacks c = callbacks();
    QVERIFY2(c.found, qPrintable(m_tree->output().right(4000)));
    qInfo("tasks done %d, dropped %d", c.ok, c.failed);
    QCOMPARE(c.ok + c.failed, kBurst);
    QVERIFY2(c.failed > 0, "the burst was finished within timeout_end: nothing was dropped");
    QCOMPARE(c.text, QString::fromUtf8(kDropped));
    QVERIFY2(m_tree->output().contains(QStringLiteral("%1: %2").arg(QString::fromUtf8(kDroppedCount)).arg(c.failed)),
             qPrintable(m_tree->output().right(4000)));
    QCOMPARE(rows(), c.ok);
}

// SIGTERM while the worker is still at the writes, and the end script
// closes the connection before post.finished(): every write is stored and
// reaches its callback, none is reported dropped.
void tst_SqlStop::endScriptCloseStoresEveryWrite()
{
    serve(QString::fromUtf8(kSteadyInit), QString::fromUtf8(kCloseEnd));
    QCOMPARE(ask("/db/writes"), QStringLiteral("accepted %1").arg(kWrites));
    QVERIFY(m_tree->install().stop(SIGTERM, kExitWaitMs));
    QCOMPARE(m_tree->install().exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_tree->install().exitCode(), 0);

    const QString out = m_tree->output();
    static const QRegularExpression waiting(QStringLiteral("waiting at the end (\\d+)"));
    const QRegularExpressionMatch atEnd = waiting.match(out);
    QVERIFY2(atEnd.hasMatch(), qPrintable(out.right(4000)));
    qInfo("waiting when the end script ran: %s", qPrintable(atEnd.captured(1)));
    QVERIFY2(atEnd.captured(1).toInt() > 0, "the writes were done before the stop: nothing to close over");
    const Callbacks c = callbacks();
    QVERIFY2(c.found, qPrintable(out.right(4000)));
    qInfo("callbacks ok %d, failed %d (%s), rows %d", c.ok, c.failed, qPrintable(c.text), rows());
    QCOMPARE(c.failed, 0);
    QCOMPARE(c.ok, kWrites);
    QCOMPARE(rows(), kWrites);
    QVERIFY2(!out.contains(QString::fromUtf8(kDroppedCount)), qPrintable(out.right(4000)));
}

// close() on a post that keeps running returns once the queue is worked
// through: the rows are there, every callback ran before it returned, and
// the host serves the other post after it.
void tst_SqlStop::closeOnARunningPostStoresEveryWrite()
{
    serve(QString::fromUtf8(kSteadyInit));
    const QStringList answer = ask("/db/writeclose").split(QLatin1Char(','));
    qInfo("waiting, closed, isOpen, isRunning, ok, failed, rows: %s", qPrintable(answer.join(QLatin1Char(','))));
    QCOMPARE(answer.size(), 7);
    QVERIFY2(answer.at(0).toInt() > 0, "the writes were done before the close");
    QCOMPARE(answer.mid(1), (QStringList{QStringLiteral("true"), QStringLiteral("false"), QStringLiteral("false"),
                                         QString::number(kWrites), QStringLiteral("0"), QString::number(kWrites)}));
    QCOMPARE(ask("/plain/after"), QStringLiteral("plain:/after"));
    QVERIFY(!m_tree->output().contains(QString::fromUtf8(kDroppedCount)));
    QCOMPARE(rows(), kWrites);
}

QTEST_GUILESS_MAIN(tst_SqlStop)
#include "tst_sqlstop.moc"
