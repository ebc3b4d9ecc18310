/*
 * Checks how bare file names, relative folders and list variables resolve through the server's
 * lookup functions. The tests place real files in the ServerTree folders and compare the answers
 * with paths built there. Working folder and environment belong to the whole process, so init()
 * runs a reset before every data row.
 */
#include <QtTest>

#include "serverfixture.h"
#include "vornprocess.h"
#include "vornserver.h"

// The lookup of relative names, the folders and the environment variables
// as scripts reach them through the server.
class tst_VornEnvironment : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void searchOrder_data();
    void searchOrder();
    void relativeAndDirPaths();
    void envAppend_data();
    void envAppend();
};

void tst_VornEnvironment::initTestCase()
{
    ServerTree::prepare();
}

void tst_VornEnvironment::init()
{
    ServerTree::resetProcess();
}

void tst_VornEnvironment::searchOrder_data()
{
    // Each row drops the folder that won the row before, so "base", "cur", "bin" and "." win in
    // turn.
    QTest::addColumn<QStringList>("placed");
    QTest::addColumn<QString>("found");
    QTest::newRow("base first") << QStringList{"base", "cur", "bin", "."} << "base";
    QTest::newRow("current second") << QStringList{"cur", "bin", "."} << "cur";
    QTest::newRow("program third") << QStringList{"bin", "."} << "bin";
    QTest::newRow("root last") << QStringList{"."} << ".";
    QTest::newRow("nowhere") << QStringList{} << "";
}

void tst_VornEnvironment::searchOrder()
{
    ServerFixture server;
    QFETCH(QStringList, placed);
    QFETCH(QString, found);
    const QString name = QStringLiteral("probe.txt");
    for (const QString& dir : placed)
        ServerTree::writeFile(dir + "/" + name, "p");
    // The lookups are static and take just the base folder, so "cur" has to be the process's
    // current folder while they run.
    QVERIFY(server->changeWorkDir(ServerTree::path("cur")));
    const QString abs = VornServer::getAbsPath(name, ServerTree::path("base"));
    const QString rel = VornServer::getRelPath(name, ServerTree::path("base"));
    // Cleanup comes before the comparisons: a failed QCOMPARE returns at once, and a probe file
    // left behind would be found by the next row.
    QVERIFY(server->changeWorkDir());
    for (const QString& dir : placed)
        QFile::remove(ServerTree::path(dir + "/" + name));
    QCOMPARE(abs, found.isEmpty() ? QString() : ServerTree::path(found + "/" + name));
    // The relative form stays the bare name even when the hit is outside the base folder.
    QCOMPARE(rel, found.isEmpty() ? QString() : name);
}

void tst_VornEnvironment::relativeAndDirPaths()
{
    ServerFixture server;
    QCOMPARE(QDir::currentPath(), VornProcess::programDirPath());
    QCOMPARE(VornServer::getRelPath(QCoreApplication::applicationFilePath()),
             QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    QCOMPARE(VornServer::getAbsDir("../stat"), ServerTree::path("stat"));
    QCOMPARE(VornServer::getAbsDir("../stat/index.html"), ServerTree::path("stat"));
    QCOMPARE(VornServer::getAbsDir("temp"), QCoreApplication::applicationDirPath());
    // A refused change must leave the current folder as it was.
    QVERIFY(!server->changeWorkDir(ServerTree::path("no-such-dir")));
    QCOMPARE(QDir::currentPath(), VornProcess::programDirPath());
}

void tst_VornEnvironment::envAppend_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("after");
    QTest::newRow("unset") << QByteArray() << "/tmp" << true << "/tmp";
    // The separator already in the value is kept: "a;b" gives "/tmp;a;b", while "/usr:/tmp" keeps
    // its colon and moves "/tmp" instead of doubling it.
    QTest::newRow("semicolons") << QByteArray("a;b") << "/tmp" << true << "/tmp;a;b";
    QTest::newRow("moves to front") << QByteArray("/usr:/tmp") << "/tmp" << true << "/tmp:/usr";
    QTest::newRow("missing path") << QByteArray("/usr") << "/no/such/dir" << false << "/usr";
}

void tst_VornEnvironment::envAppend()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, value);
    const char* name = "VORN_TEST_LIST";
    // A null array stands for an unset variable, which differs from one set to an empty value.
    if (before.isNull())
        qunsetenv(name);
    else
        qputenv(name, before);
    QTEST(VornServer::envAppend(QLatin1String(name), value), "ok");
    QTEST(VornServer::envGet(QLatin1String(name)), "after");
}

QTEST_GUILESS_MAIN(tst_VornEnvironment)
#include "tst_vornenvironment.moc"
