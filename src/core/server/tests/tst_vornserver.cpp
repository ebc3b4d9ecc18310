#include <QtTest>

#include <cstdlib>

#include <QScriptEngine>
#include <QtNetwork/QTcpServer>

#include "vornlog.h"
#include "vornpost.h"
#include "vornprocess.h"
#include "vornserver.h"

namespace {

const char* const kConfig =
    "<Vorn><server logTrsh='2' port='0'>"
    "<folders rel='some/relative' inc='../stuff/include/ ../stat/js/'/>"
    "</server></Vorn>";

const char* const kPostsConfig =
    "<Vorn><server port='0'/>"
    "<post objectName='main' defDirs='stuff@p'><handlers init='init.js' end='end.js'/></post>"
    "<post objectName='Main' defDirs='stuff@p'><handlers init='init.js' end='end.js'/></post>"
    "<post defDirs='stuff@p'><handlers init='init.js' end='end.js'/></post>"
    "<post objectName='my post-1' defDirs='stuff@p/'><handlers init='init.js' end='end.js'/></post>"
    "<post objectName='own' config='missing.xml' defDirs='stuff@p'/>"
    "</Vorn>";

const char* const kLazyConfig =
    "<Vorn><server port='0'/>"
    "<post objectName='lazy' defDirs='stuff@p'><handlers init='init.js' end='lazy.js'/></post>"
    "</Vorn>";

void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(content);
}

} // namespace

// One server for the whole run: its program directory is this binary's bin/
// folder, the tree around it is the installation.
class tst_VornServer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void startedFromTree();
    void statusTexts_data();
    void statusTexts();
    void scriptsSeeStatus_data();
    void scriptsSeeStatus();
    void propertyClamps_data();
    void propertyClamps();
    void upTime_data();
    void upTime();
    void base64RoundTrip();
    void specialNames_data();
    void specialNames();
    void specialFileTests();
    void suffixes_data();
    void suffixes();
    void defaultIndexAndIncludes();
    void readAndInclude();
    void eTagFollowsChanges();
    void searchOrder_data();
    void searchOrder();
    void relativeAndDirPaths();
    void envAppend_data();
    void envAppend();
    void genNameAndChildren();
    void genNameReportsExhaustion();
    void pidFileName();
    void pidFileFollowsListening();
    void freePorts();
    void initRefusedWhileRunning();
    void missingConfigFile();
    void syntaxErrorInConfig();
    void endRefusedWhenStopped();
    void finalKeepsRunningAndStopped();
    void restartWithoutPosts();
    void postsFromConfig();
    void postQueries();
    void postsEndInReverseOrder();
    void restartWithPosts();
    void postThatNeverFinishes();
    void haltAfterEnd();
    void waitedHaltAfterEnd();

private:
    QString tree(const QString& relative) const { return QDir::cleanPath(m_root + QLatin1Char('/') + relative); }
    QString newLog() const;
    void markLog();
    void writeConfig(const QByteArray& xml);
    void bringUp();
    void startWith(const QByteArray& xml);

    QString m_root;
    VornServer* m_server = nullptr;
    qint64 m_logMark = 0;
};

void tst_VornServer::initTestCase()
{
    m_root = QDir::cleanPath(QCoreApplication::applicationDirPath() + "/..");
    for (const char* dir : {"etc", "logs", "stat", "data", "stuff", "home", "tmp", "base", "cur"}) {
        QDir(tree(QLatin1String(dir))).removeRecursively();
        QVERIFY(QDir().mkpath(tree(QLatin1String(dir))));
    }
    qputenv("HOME", tree("home").toLocal8Bit());
    qputenv("TMPDIR", tree("tmp").toLocal8Bit());
    qputenv("XDG_DATA_HOME", tree("home/.local/share").toLocal8Bit());
    writeConfig(kConfig);
    writeFile(tree("stat/css/a.css"), "a{}");
    writeFile(tree("stat/index.html"), "<html/>");
    writeFile(tree("stat/index.htm"), "<html/>");
    writeFile(tree("stat/js/lib.js"), "var inStat;");
    writeFile(tree("stuff/include/lib.js"), "var inInclude;");
    writeFile(tree("data/zero.txt"), QByteArray("before\0after", 12));
    writeFile(tree("data/archive"), "x");
    writeFile(tree("home/x"), "h");
    writeFile(tree("stuff/p/init.js"), "var started = true;");
    writeFile(tree("stuff/p/end.js"), "post.finished();");
    writeFile(tree("stuff/p/lazy.js"), "var never = 1;");
    m_server = new VornServer(nullptr, VornServer::StartNow, VornServer::RunAsService, QStringLiteral("Test/Svc"));
}

void tst_VornServer::cleanupTestCase()
{
    delete m_server;
}

void tst_VornServer::init()
{
    logClearSeries();
    setLogThreshold(2);
    QDir::setCurrent(VornProcess::programDirPath());
}

void tst_VornServer::writeConfig(const QByteArray& xml)
{
    writeFile(tree("etc/vorn.xml"), xml);
}

void tst_VornServer::markLog()
{
    m_logMark = QFileInfo(logFilePath()).size();
}

QString tst_VornServer::newLog() const
{
    QFile file(logFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    file.seek(m_logMark);
    return QString::fromUtf8(file.readAll());
}

// Back to status 2 from whatever a test left.
void tst_VornServer::bringUp()
{
    writeConfig(kConfig);
    if (m_server->statusInt() == 2)
        return;
    if (m_server->statusInt() != 0 && m_server->statusInt() != 5)
        m_server->end();
    QVERIFY(m_server->init());
}

void tst_VornServer::startWith(const QByteArray& xml)
{
    bringUp();
    m_server->end();
    QCOMPARE(m_server->statusInt(), 5);
    writeConfig(xml);
    QVERIFY(m_server->init());
}

void tst_VornServer::startedFromTree()
{
    QCOMPARE(m_server->statusInt(), 2);
    QCOMPARE(m_server->objectName(), QStringLiteral("server"));
    QCOMPARE(VornProcess::programDir().absolutePath(), QCoreApplication::applicationDirPath());
    QCOMPARE(VornProcess::installRoot().absolutePath(), m_root);
    QCOMPARE(QDir::currentPath(), QCoreApplication::applicationDirPath());
    QCOMPARE(logDir(), tree("logs") + "/");
    QCOMPARE(m_server->attribute("folders", "stat"), tree("stat"));
    QCOMPARE(m_server->attribute("port"), QStringLiteral("0"));
    QVERIFY(m_server->isListening());
    QVERIFY(m_server->http_port() > 0);
    QCOMPARE(m_server->timeout_end(), 15000);
    QVERIFY(!m_server->requestPause());
}

void tst_VornServer::statusTexts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << "остановлен";
    QTest::newRow("1") << 1 << "начал инициализацию";
    QTest::newRow("2") << 2 << "инициализирован";
    QTest::newRow("3") << 3 << "начало останова";
    QTest::newRow("4") << 4 << "в процессе останова";
    QTest::newRow("5") << 5 << "посты остановлен";
    QTest::newRow("6") << 6 << "начало мягкой перегрузки (без чтения конфига)";
    QTest::newRow("7") << 7 << "в процессе мягкой перегрузки";
    QTest::newRow("8") << 8 << "начало перегрузки (с чтением конфига)";
    QTest::newRow("9") << 9 << "в процессе перегрузки";
    QTest::newRow("10") << 10 << "начало перегрузки (с полной перегрузкой приложения)";
    QTest::newRow("11") << 11 << "в процессе перегрузки";
    QTest::newRow("12") << 12 << "начало останова приложения";
    QTest::newRow("13") << 13 << "в процессе останова приложения";
    QTest::newRow("14") << 14 << "неизвестный статус: (14)";
    QTest::newRow("-1") << -1 << "неизвестный статус: (-1)";
}

void tst_VornServer::statusTexts()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(VornServer::statusStr(code), text);
    QString viaMetaObject;
    QVERIFY(QMetaObject::invokeMethod(m_server, "statusStr", Q_RETURN_ARG(QString, viaMetaObject), Q_ARG(int, code)));
    QCOMPARE(viaMetaObject, text);
}

void tst_VornServer::scriptsSeeStatus_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("result");
    QTest::newRow("code") << "server.statusInt()" << "2";
    QTest::newRow("text") << "server.status()" << "инициализирован";
    QTest::newRow("table") << "server.statusStr(12)" << "начало останова приложения";
    QTest::newRow("unknown post") << "server.statusInt('nope')" << "-1";
    QTest::newRow("clamped write") << "server.timeout_end = 5; var t = server.timeout_end; server.timeout_end = 15000; t"
                                   << "1000";
    QTest::newRow("constant") << "server.sysType + ' ' + server.sysArch" << "unix x64";
}

void tst_VornServer::scriptsSeeStatus()
{
    QFETCH(QString, program);
    bringUp();
    QScriptEngine engine;
    engine.globalObject().setProperty("server", engine.newQObject(m_server));
    const QScriptValue value = engine.evaluate(program);
    QVERIFY2(!engine.hasUncaughtException(), qPrintable(value.toString()));
    QTEST(value.toString(), "result");
}

void tst_VornServer::propertyClamps_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("written");
    QTest::addColumn<int>("read");
    QTest::newRow("delay above") << QByteArray("delayAnsMs") << 5000 << 1000;
    QTest::newRow("delay negative") << QByteArray("delayAnsMs") << -3 << 0;
    QTest::newRow("delay in range") << QByteArray("delayAnsMs") << 7 << 7;
    QTest::newRow("body 0") << QByteArray("maxSizeBodyPOST") << 0 << 4194304;
    QTest::newRow("body 1") << QByteArray("maxSizeBodyPOST") << 1 << 1;
    QTest::newRow("timeout low") << QByteArray("timeout_end") << 10 << 1000;
    QTest::newRow("timeout high") << QByteArray("timeout_end") << 700000 << 600000;
    QTest::newRow("cookie life") << QByteArray("liveTimeNotUseCookieSec") << 30 << 600;
    QTest::newRow("cookie life long") << QByteArray("liveTimeNotUseCookieSec") << 7200 << 7200;
    QTest::newRow("cache negative") << QByteArray("statFileCacheSec") << -5 << 0;
    QTest::newRow("pending high") << QByteArray("maxPendingConnections") << 100 << 50;
    QTest::newRow("pending low") << QByteArray("maxPendingConnections") << 1 << 5;
    QTest::newRow("threshold unchecked") << QByteArray("logTrsh") << 42 << 42;
}

void tst_VornServer::propertyClamps()
{
    QFETCH(QByteArray, name);
    QFETCH(int, written);
    const QVariant before = m_server->property(name);
    QSignalSpy anySignal(m_server, SIGNAL(delayAnsMsChanged(int)));
    QVERIFY(m_server->setProperty(name, written));
    QTEST(m_server->property(name).toInt(), "read");
    QCOMPARE(anySignal.count(), 0);
    m_server->setProperty(name, before);
}

void tst_VornServer::upTime_data()
{
    QTest::addColumn<uint>("seconds");
    QTest::addColumn<bool>("shortForm");
    QTest::addColumn<QString>("text");
    QTest::newRow("long") << 93784u << false << "1 сут. 02:03:04";
    QTest::newRow("short") << 93784u << true << "26:03:04";
    QTest::newRow("seconds") << 59u << false << "0 сут. 00:00:59";
    QTest::newRow("zero short") << 0u << true << "00:00:00";
}

void tst_VornServer::upTime()
{
    QFETCH(uint, seconds);
    QFETCH(bool, shortForm);
    QTEST(m_server->upTime_format(seconds, shortForm), "text");
}

void tst_VornServer::base64RoundTrip()
{
    const QString text = QStringLiteral("пост: 1");
    QCOMPARE(m_server->fromBase64(m_server->toBase64(text)), text);
    QCOMPARE(m_server->fromBase64(QString::fromLatin1(QByteArray("ab\0cd", 5).toBase64())), QStringLiteral("ab"));
}

void tst_VornServer::specialNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    QTest::newRow("stat file") << "stat@css/a.css" << "stat/css/a.css";
    QTest::newRow("blanks trimmed") << "stat @ css/a.css" << "stat/css/a.css";
    QTest::newRow("double slashes") << "stat@/css//a.css" << "stat/css/a.css";
    QTest::newRow("folder word is case-sensitive") << "STAT@css/a.css" << "";
    QTest::newRow("home in capitals") << "HOME@x" << "home/x";
    QTest::newRow("home mixed case") << "Home@x" << "home/x";
    QTest::newRow("two at signs") << "a@b@c" << "";
    QTest::newRow("relative folder") << "rel@x" << "";
    QTest::newRow("unknown folder") << "nothing@x" << "";
    QTest::newRow("missing file still resolves") << "data@new.json" << "data/new.json";
    QTest::newRow("empty") << "" << "";
}

void tst_VornServer::specialNames()
{
    QFETCH(QString, name);
    QFETCH(QString, path);
    QCOMPARE(m_server->parseSpecialFileName(name), path.isEmpty() ? QString() : tree(path));
}

void tst_VornServer::specialFileTests()
{
    QVERIFY(!m_server->specialFileNameExist("stat@"));
    QVERIFY(m_server->specialFileNameIsDir("stat@"));
    QVERIFY(!m_server->specialFileNameIsFile("stat@"));
    QVERIFY(m_server->specialFileNameIsFile("stat@css/a.css"));
    bool ok = false;
    QDateTime dt;
    QVERIFY(m_server->specialFileNameExist("stat@css/a.css", &ok, &dt));
    QVERIFY(ok);
    QCOMPARE(dt, QFileInfo(tree("stat/css/a.css")).lastModified());
    QVERIFY(!m_server->specialFileNameExist("stat@css/none.css", &ok, &dt));
    QVERIFY(!ok);
    QVERIFY(!dt.isValid());
    QVERIFY(m_server->existFile("../stat/index.html"));
    QVERIFY(!m_server->existFile("../../outside-of-the-search.txt"));
}

void tst_VornServer::suffixes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("plain name without dot") << "notes" << "txt";
    QTest::newRow("plain name") << "a.b.json" << "json";
    QTest::newRow("special without dot") << "data@archive" << "";
    QTest::newRow("special") << "stat@css/a.css" << "css";
}

void tst_VornServer::suffixes()
{
    QFETCH(QString, name);
    QTEST(m_server->specialFileNameSuffix(name), "suffix");
}

void tst_VornServer::defaultIndexAndIncludes()
{
    QCOMPARE(m_server->findDefIndex("stat@"), QStringLiteral("index.html"));
    QCOMPARE(m_server->findDefIndex("data@"), QString());
    QCOMPARE(m_server->findSpecialFileName("lib.js"), tree("stuff/include/lib.js"));
    QCOMPARE(m_server->findSpecialFileName("css"), tree("stat/css") + "/");
    QCOMPARE(m_server->findSpecialFileName("none.js"), QString());
    QCOMPARE(m_server->attribute("folders", "inc_counts"), QStringLiteral("3"));
}

void tst_VornServer::readAndInclude()
{
    bool ok = false;
    QString real;
    QCOMPARE(m_server->readSpecialFileName("data@zero.txt", &ok, nullptr, &real), QStringLiteral("before"));
    QVERIFY(ok);
    QCOMPARE(real, tree("data/zero.txt"));
    QCOMPARE(m_server->readSpecialFileName(tree("stat")), QStringLiteral("<html/>"));
    QCOMPARE(m_server->includeSpecialFile("data@missing.js"), QStringLiteral("файл data@missing.js не найден"));
    QCOMPARE(m_server->includeSpecialFile("stat@css/a.css"), QStringLiteral("a{}"));
    markLog();
    QCOMPARE(m_server->readSpecialFileName("data@gone.txt"), QString());
    QVERIFY(newLog().contains(QStringLiteral("не найден файл 'data@gone.txt'")));
}

void tst_VornServer::eTagFollowsChanges()
{
    const QString path = tree("stat/css/a.css");
    const QString first = m_server->eTag("stat@css/a.css");
    QCOMPARE(first.size(), 32);
    QCOMPARE(m_server->eTag(path), first);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QFileInfo(path).lastModified().addSecs(-60), QFileDevice::FileModificationTime));
    file.close();
    QVERIFY(m_server->eTag("stat@css/a.css") != first);
    QCOMPARE(m_server->eTag("stat@css/missing.css"), QString());
}

void tst_VornServer::searchOrder_data()
{
    QTest::addColumn<QStringList>("placed");
    QTest::addColumn<QString>("found");
    QTest::newRow("base first") << QStringList{"base", "cur", "bin", "."} << "base";
    QTest::newRow("current second") << QStringList{"cur", "bin", "."} << "cur";
    QTest::newRow("program third") << QStringList{"bin", "."} << "bin";
    QTest::newRow("root last") << QStringList{"."} << ".";
    QTest::newRow("nowhere") << QStringList{} << "";
}

void tst_VornServer::searchOrder()
{
    QFETCH(QStringList, placed);
    QFETCH(QString, found);
    const QString name = QStringLiteral("probe.txt");
    for (const QString& dir : placed)
        writeFile(tree(dir + "/" + name), "p");
    QVERIFY(m_server->changeWorkDir(tree("cur")));
    const QString abs = VornServer::getAbsPath(name, tree("base"));
    const QString rel = VornServer::getRelPath(name, tree("base"));
    QVERIFY(m_server->changeWorkDir());
    for (const QString& dir : placed)
        QFile::remove(tree(dir + "/" + name));
    QCOMPARE(abs, found.isEmpty() ? QString() : tree(found + "/" + name));
    QCOMPARE(rel, found.isEmpty() ? QString() : name);
}

void tst_VornServer::relativeAndDirPaths()
{
    QCOMPARE(QDir::currentPath(), VornProcess::programDirPath());
    QCOMPARE(VornServer::getRelPath(QCoreApplication::applicationFilePath()),
             QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    QCOMPARE(VornServer::getAbsDir("../stat"), tree("stat"));
    QCOMPARE(VornServer::getAbsDir("../stat/index.html"), tree("stat"));
    QCOMPARE(VornServer::getAbsDir("temp"), QCoreApplication::applicationDirPath());
    QVERIFY(!m_server->changeWorkDir(tree("no-such-dir")));
    QCOMPARE(QDir::currentPath(), VornProcess::programDirPath());
}

void tst_VornServer::envAppend_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("after");
    QTest::newRow("unset") << QByteArray() << "/tmp" << true << "/tmp";
    QTest::newRow("semicolons") << QByteArray("a;b") << "/tmp" << true << "/tmp;a;b";
    QTest::newRow("moves to front") << QByteArray("/usr:/tmp") << "/tmp" << true << "/tmp:/usr";
    QTest::newRow("missing path") << QByteArray("/usr") << "/no/such/dir" << false << "/usr";
}

void tst_VornServer::envAppend()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, value);
    const char* name = "VORN_TEST_LIST";
    if (before.isNull())
        qunsetenv(name);
    else
        qputenv(name, before);
    QTEST(VornServer::envAppend(QLatin1String(name), value), "ok");
    QTEST(VornServer::envGet(QLatin1String(name)), "after");
}

void tst_VornServer::genNameAndChildren()
{
    const QString name = m_server->genName("stat");
    QVERIFY2(QRegularExpression("^stat_000[0-9A-F]{3}$").match(name).hasMatch(), qPrintable(name));
    QVERIFY(!m_server->containsChild(name));
    QObject child(m_server);
    child.setObjectName(name);
    QVERIFY(m_server->containsChild(name));
    QObject grandChild(&child);
    grandChild.setObjectName("deep");
    QVERIFY(!m_server->containsChild("deep"));
    QVERIFY(m_server->containsChild("tmr_wakeUpper"));
}

void tst_VornServer::genNameReportsExhaustion()
{
    QList<QObject*> taken;
    for (int i = 0; i < 0x1000; ++i) {
        auto* object = new QObject(m_server);
        object->setObjectName(QString::asprintf("full_%06X", i));
        taken << object;
    }
    markLog();
    QCOMPARE(m_server->genName("full"), QString());
    QVERIFY(newLog().contains(QStringLiteral("нет свободного имени с префиксом 'full'")));
    delete taken.takeAt(0x123);
    QCOMPARE(m_server->genName("full"), QStringLiteral("full_000123"));
    qDeleteAll(taken);
}

void tst_VornServer::pidFileName()
{
    QCOMPARE(m_server->pidFileName(), tree("tmp") + "/Vorn-Test_Svc.pid");
    QCOMPARE(m_server->tempPath(), tree("tmp"));
    QVERIFY(m_server->isService());
    QCOMPARE(m_server->serviceName(), QStringLiteral("Test/Svc"));
}

void tst_VornServer::pidFileFollowsListening()
{
    bringUp();
    QFile file(m_server->pidFileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray::number(QCoreApplication::applicationPid()));
    file.close();
    m_server->end();
    QVERIFY(!m_server->isListening());
    QVERIFY(!QFile::exists(m_server->pidFileName()));
    QVERIFY(m_server->init());
    QVERIFY(QFile::exists(m_server->pidFileName()));
}

void tst_VornServer::freePorts()
{
    QCOMPARE(VornServer::getFreeTcpPort(9000, 8000), 0);
    QCOMPARE(VornServer::getFreeTcpPort(70000, 80000), 0);
    QVERIFY(VornServer::getFreeTcpPort() > 0);
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::Any, 0));
    const int port = taken.serverPort();
    const int next = VornServer::getFreeTcpPort(port, port + 20);
    QVERIFY(next > port && next <= port + 20);
    const int shuffled = VornServer::getFreeUdpPort(port, port + 20, true);
    QVERIFY(shuffled >= port && shuffled <= port + 20);
}

void tst_VornServer::initRefusedWhileRunning()
{
    bringUp();
    markLog();
    QVERIFY(!m_server->init());
    QCOMPARE(m_server->statusInt(), 2);
    QVERIFY(newLog().contains(QStringLiteral("вызов init() на рабочем сервере: отмена")));
}

void tst_VornServer::missingConfigFile()
{
    bringUp();
    m_server->end();
    QCOMPARE(m_server->statusInt(), 5);
    QFile::remove(tree("etc/vorn.xml"));
    markLog();
    QVERIFY(!m_server->init());
    QCOMPARE(m_server->statusInt(), 0);
    QVERIFY2(newLog().contains(QStringLiteral("невозможно открыть файл '../etc/vorn.xml': ")), qPrintable(newLog()));
    QVERIFY(newLog().contains(QStringLiteral(" (код 5) - выход")));
    bringUp();
    QCOMPARE(m_server->statusInt(), 2);
}

void tst_VornServer::syntaxErrorInConfig()
{
    bringUp();
    m_server->end();
    writeConfig("<Vorn><server>\n<folders>\n</Vorn>");
    markLog();
    QVERIFY(!m_server->init());
    QCOMPARE(m_server->statusInt(), 0);
    const QString log = newLog();
    QVERIFY2(log.contains(QStringLiteral("ошибка синтаксиса tree/etc/vorn.xml\nстрока-3, столбец-")), qPrintable(log));
    QVERIFY(log.contains(QStringLiteral("' - выход")));
    bringUp();
}

void tst_VornServer::endRefusedWhenStopped()
{
    bringUp();
    m_server->end();
    markLog();
    m_server->end();
    QCOMPARE(m_server->statusInt(), 5);
    QVERIFY(newLog().contains(QStringLiteral("вызов end() на не запущенном сервере: отмена")));
    QVERIFY(m_server->init());
}

void tst_VornServer::finalKeepsRunningAndStopped()
{
    bringUp();
    QSignalSpy status(m_server, &VornServer::sig_status);
    QSignalSpy finished(m_server, &VornServer::finished);
    m_server->final();
    QCOMPARE(m_server->statusInt(), 2);
    m_server->end();
    status.clear();
    m_server->final();
    QCOMPARE(m_server->statusInt(), 5);
    QCOMPARE(status.count(), 0);
    QCOMPARE(finished.count(), 0);
}

void tst_VornServer::restartWithoutPosts()
{
    bringUp();
    QSignalSpy status(m_server, &VornServer::sig_status);
    m_server->restart();
    QCOMPARE(m_server->statusInt(), 2);
    QVERIFY(!m_server->requestPause());
    QCOMPARE(status.count(), 4);
    QCOMPARE(status.at(0).at(0).toInt(), 3);
    QCOMPARE(status.at(1).at(0).toInt(), 4);
    QCOMPARE(status.at(2).at(0).toInt(), 5);
    QCOMPARE(status.at(3).at(0).toInt(), 2);
}

void tst_VornServer::postsFromConfig()
{
    markLog();
    startWith(kPostsConfig);
    const QString log = newLog();
    QCOMPARE(m_server->postCount(), 4);
    QCOMPARE(m_server->postName(0), QStringLiteral("main"));
    const QString renamed = m_server->postName(1);
    QVERIFY2(QRegularExpression("^main_000[0-9A-F]{3}$").match(renamed).hasMatch(), qPrintable(renamed));
    QVERIFY(log.contains(QStringLiteral("пост с именем 'Main' уже существует, будет переименован в '%1'").arg(renamed)));
    QCOMPARE(m_server->postName(2), QStringLiteral("post_3"));
    QCOMPARE(m_server->postName(3), QStringLiteral("my_post_1"));
    QCOMPARE(m_server->postName(4), QString());
    QVERIFY(log.contains(QStringLiteral("невозможно открыть внешний файл настройки поста")));
    QVERIFY(log.contains(QStringLiteral("- пост не создан, пропуск")));
    QVERIFY(VornServer::postRestartCounters().size() >= 4);
}

void tst_VornServer::postQueries()
{
    QCOMPARE(m_server->statusInt("main"), 2);
    QCOMPARE(m_server->status("my_post_1"), QStringLiteral("инициализирован"));
    markLog();
    QCOMPARE(m_server->statusInt("nope"), -1);
    QVERIFY(newLog().contains(QStringLiteral("пост nope не найден")));
    QCOMPARE(m_server->status("nope"), QStringLiteral("пост nope не найден"));
    QVERIFY(m_server->postExist("main"));
    QVERIFY(!m_server->postExist("MAIN"));
    QCOMPARE(m_server->postByName("post_3")->objectName(), QStringLiteral("post_3"));
    QCOMPARE(m_server->postByName("nope")->objectName(), QStringLiteral("main"));
    QVERIFY(!m_server->postsEvaluating());
    QVERIFY(m_server->postNameTaken("POST_3"));
}

void tst_VornServer::postsEndInReverseOrder()
{
    QSignalSpy removed(m_server, &VornServer::sig_post_rem);
    m_server->end();
    QCOMPARE(m_server->statusInt(), 5);
    QCOMPARE(m_server->postCount(), 0);
    QCOMPARE(removed.count(), 4);
    QCOMPARE(removed.first().first().toString(), QStringLiteral("my_post_1"));
    QCOMPARE(removed.last().first().toString(), QStringLiteral("main"));
    QVERIFY(m_server->init());
}

void tst_VornServer::restartWithPosts()
{
    startWith(kPostsConfig);
    QSignalSpy added(m_server, &VornServer::sig_post_add);
    m_server->restart();
    QCOMPARE(m_server->statusInt(), 2);
    QVERIFY(!m_server->requestPause());
    QCOMPARE(added.count(), 4);
    QCOMPARE(m_server->postCount(), 4);
    QCOMPARE(m_server->statusInt("post_3"), 2);
}

void tst_VornServer::postThatNeverFinishes()
{
    startWith(kLazyConfig);
    m_server->setTimeout_end(1000);
    m_server->end();
    QCOMPARE(m_server->statusInt(), 5);
    QCOMPARE(m_server->postCount(), 0);
    m_server->setTimeout_end(15000);
}

void tst_VornServer::haltAfterEnd()
{
    bringUp();
    m_server->end();
    QCOMPARE(m_server->statusInt(), 5);
    QSignalSpy finished(m_server, &VornServer::finished);
    QSignalSpy stop(m_server, &VornServer::stop);
    m_server->halt();
    QCOMPARE(stop.count(), 1);
    QVERIFY(m_server->requestPause());
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 2000);
    QCOMPARE(m_server->statusInt(), 0);
}

// The command channel's "halt" goes through waitEvalFinish, which must not
// wait for a status 2 that never comes back once the posts were ended.
void tst_VornServer::waitedHaltAfterEnd()
{
    bringUp();
    m_server->end();
    QSignalSpy finished(m_server, &VornServer::finished);
    m_server->waitEvalFinish();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 5000);
    QCOMPARE(m_server->statusInt(), 0);
}

QTEST_GUILESS_MAIN(tst_VornServer)
#include "tst_vornserver.moc"
