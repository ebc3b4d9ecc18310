#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <csignal>

#include "rawhttpclient.h"
#include "servicetree.h"

// The SQL plug-in's worker when its connection goes, on the staged host
// over SQLite: a close right after the worker started is not lost, and at
// SIGTERM every task a post queued is either done or reported to its
// callback, with one log line that counts what was dropped, while another
// post answers HTTP.
class tst_SqlStop : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void closeRightAfterAThreadStart();
    void stopFinishesOrReportsEveryTask();

private:
    QString ask(const QByteArray& target);

    ServiceTree* m_tree = nullptr;
};

namespace {

constexpr int kBurst = 20000;
constexpr int kCloses = 5;
// Far beyond what the host needs: only a hang reaches it.
constexpr int kAnswerWaitMs = 15000;
constexpr int kExitWaitMs = 60000;

const char kDatabase[] = "data/stop.sqlite";
const char kDropped[] = "SQL запрос не выполнен: поток остановлен";

const char kPlain[] = "function ans(http) { http.respPlainText('plain:' + http.path); }\n";

// Every insert into t counts a quarter of a million rows first, so a burst
// takes far longer than timeout_end.
const char kDbInit[] =
    "server.timeout_end = 4000;\n"
    "post.loadPlugin('PluginSQL');\n"
    "function connection(name) {\n"
    "    var c = new VORN_SQL(name); c.driverName = 'QSQLITE';\n"
    "    c.databaseName = server.getAbsPath('../data') + '/stop.sqlite'; c.open(); return c;\n"
    "}\n"
    "var db = connection('db');\n"
    "db.query('create table t (v integer)');\n"
    "db.query('create table f (x integer)');\n"
    "db.query('insert into f with recursive c(x) as (select 1 union all select x + 1 from c where x < 500) select x from c');\n"
    "db.query('create trigger slow after insert on t begin select count(*) from f a, f b; end');\n"
    "post.log('i', 'db ready');\n";

const char kDbCmd[] =
    "var accepted = 0, ok = 0, failed = 0, failText = '', closes = 0;\n"
    "function done(a, b, c) {\n"
    "    if (a === false) { ++failed; failText = c; } else { ++ok; }\n"
    "    if (ok + failed === accepted) post.log('i', 'callbacks ok=' + ok + ' failed=' + failed + ' text=' + failText);\n"
    "}\n"
    "function ans(http) {\n"
    "    if (http.path === '/close') {\n"
    "        var c = connection('closer');\n"
    "        c.query_thread(function () { post.log('i', 'close callback ' + (++closes)); }, 'select 1');\n"
    "        http.respPlainText('closed ' + c.close());\n"
    "        return;\n"
    "    }\n"
    "    for (var i = 0; i < %1; ++i)\n"
    "        if (db.exec_thread(done, 'INSERT INTO t (v) VALUES', [i])) ++accepted;\n"
    "    http.respPlainText('accepted ' + accepted);\n"
    "}\n";

QByteArray getRequest(const QByteArray& target)
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

int rowsIn(const QString& file)
{
    int rows = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery query(QStringLiteral("select count(*) from t"), db);
            if (query.next())
                rows = query.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return rows;
}

} // namespace

void tst_SqlStop::init()
{
    m_tree = new ServiceTree;
    QVERIFY(m_tree->isReady());
    QVERIFY(m_tree->install().copyPlugins({QStringLiteral("libVornPluginSQL.so")}));
    m_tree->addPost(QStringLiteral("db"), QString::fromUtf8(kDbCmd).arg(kBurst));
    m_tree->addPost(QStringLiteral("plain"), QString::fromUtf8(kPlain));
    QVERIFY(m_tree->writeScript(QStringLiteral("db"), QStringLiteral("init.js"), QString::fromUtf8(kDbInit)));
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

// The worker's start does not undo the stop that close() asks right after
// it: the close returns at once, the queued statement still reaches its
// callback, and the host goes on serving.
void tst_SqlStop::closeRightAfterAThreadStart()
{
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
    QCOMPARE(ask("/db/burst"), QStringLiteral("accepted %1").arg(kBurst));
    QCOMPARE(ask("/plain/during"), QStringLiteral("plain:/during"));
    QElapsedTimer stopping;
    stopping.start();
    QVERIFY(m_tree->install().stop(SIGTERM, kExitWaitMs));
    qInfo("SIGTERM to exit: %lld ms", stopping.elapsed());
    QCOMPARE(m_tree->install().exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_tree->install().exitCode(), 0);

    const QString out = m_tree->output();
    static const QRegularExpression summary(QStringLiteral("callbacks ok=(\\d+) failed=(\\d+) text=(.*)$"),
                                            QRegularExpression::MultilineOption);
    const QRegularExpressionMatch callbacks = summary.match(out);
    QVERIFY2(callbacks.hasMatch(), qPrintable(out.right(4000)));
    const int ok = callbacks.captured(1).toInt();
    const int failed = callbacks.captured(2).toInt();
    qInfo("tasks done %d, dropped %d", ok, failed);
    QCOMPARE(ok + failed, kBurst);
    QVERIFY2(failed > 0, "the burst was finished within timeout_end: nothing was dropped");
    QCOMPARE(callbacks.captured(3).trimmed(), QString::fromUtf8(kDropped));
    QVERIFY2(out.contains(QStringLiteral("не выполнено задач: %1").arg(failed)), qPrintable(out.right(4000)));
    QCOMPARE(rowsIn(m_tree->install().path(QLatin1String(kDatabase))), ok);
}

QTEST_GUILESS_MAIN(tst_SqlStop)
#include "tst_sqlstop.moc"
