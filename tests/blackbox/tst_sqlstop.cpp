#include <QtTest>

#include <csignal>

#include "rawhttpclient.h"
#include "servicetree.h"

// The SQL plug-in's worker when its connection goes, on the staged host
// over SQLite, while another post answers HTTP: a close right after the
// worker started is not lost.
class tst_SqlStop : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void closeRightAfterAThreadStart();

private:
    QString ask(const QByteArray& target);

    ServiceTree* m_tree = nullptr;
};

namespace {

constexpr int kCloses = 5;
// Far beyond what the host needs: only a hang reaches it.
constexpr int kAnswerWaitMs = 15000;
constexpr int kExitWaitMs = 60000;

const char kPlain[] = "function ans(http) { http.respPlainText('plain:' + http.path); }\n";

const char kDbInit[] =
    "server.timeout_end = 4000;\n"
    "post.loadPlugin('PluginSQL');\n"
    "function connection(name) {\n"
    "    var c = new VORN_SQL(name); c.driverName = 'QSQLITE';\n"
    "    c.databaseName = server.getAbsPath('../data') + '/stop.sqlite'; c.open(); return c;\n"
    "}\n"
    "var db = connection('db');\n"
    "post.log('i', 'db ready');\n";

const char kDbCmd[] =
    "var closes = 0;\n"
    "function ans(http) {\n"
    "    var c = connection('closer');\n"
    "    c.query_thread(function () { post.log('i', 'close callback ' + (++closes)); }, 'select 1');\n"
    "    http.respPlainText('closed ' + c.close());\n"
    "}\n";

QByteArray getRequest(const QByteArray& target)
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

} // namespace

void tst_SqlStop::init()
{
    m_tree = new ServiceTree;
    QVERIFY(m_tree->isReady());
    QVERIFY(m_tree->install().copyPlugins({QStringLiteral("libVornPluginSQL.so")}));
    m_tree->addPost(QStringLiteral("db"), QString::fromUtf8(kDbCmd));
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

QTEST_GUILESS_MAIN(tst_SqlStop)
#include "tst_sqlstop.moc"
