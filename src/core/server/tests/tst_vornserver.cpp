/*
 * Takes a VornServer from state to state and compares what it reports with fixed codes, texts and
 * log lines. A ServerFixture hands over a server that is already started and stands at status 2.
 * From there end() leads to 5, init() or restart() back to 2, and halt() on to 0. init() is
 * refused while the server runs, so a test that wants to start it anew has to call end() first.
 * end(), init() and restart() are checked as soon as they return, but halt() completes in the
 * event loop and its outcome must be waited for.
 */
#include <QtTest>

#include <QScriptEngine>
#include <QtNetwork/QTcpServer>

#include "serverfixture.h"
#include "vornlog.h"
#include "vornpost.h"
#include "vornprocess.h"
#include "vornserver.h"
#include "vornstatus.h"

namespace {

// Five post elements of which four become posts. 'Main' clashes with 'main' although the case
// differs, the third has no name and gets one from its position, 'my post-1' holds characters that
// are replaced, and 'own' points to a settings file that is not there and is skipped. The order
// matters: postsFromConfig and postsEndInReverseOrder rely on it.
const char* const kPostsConfig =
    "<Vorn><server port='0'/>"
    "<post objectName='main' defDirs='stuff@p'><handlers init='init.js' end='end.js'/></post>"
    "<post objectName='Main' defDirs='stuff@p'><handlers init='init.js' end='end.js'/></post>"
    "<post defDirs='stuff@p'><handlers init='init.js' end='end.js'/></post>"
    "<post objectName='my post-1' defDirs='stuff@p/'><handlers init='init.js' end='end.js'/></post>"
    "<post objectName='own' config='missing.xml' defDirs='stuff@p'/>"
    "</Vorn>";

// Differs from the posts above in its end script. postThatNeverFinishes uses it to make end() run
// into its time limit.
const char* const kLazyConfig =
    "<Vorn><server port='0'/>"
    "<post objectName='lazy' defDirs='stuff@p'><handlers init='init.js' end='lazy.js'/></post>"
    "</Vorn>";

} // namespace

// The server object: its life cycle, posts, status, properties and ports.
// Each test makes its own server over the tree that initTestCase writes.
class tst_VornServer : public QObject
{
    Q_OBJECT
private slots:
    // QtTest calls these slots by itself: initTestCase() once before the first test, init() before
    // each test and again before each data row, and the tests in the order declared here. A slot
    // whose name ends in _data is no test; it fills the table for the slot of the same name
    // without the ending.
    void initTestCase();
    void init();

    void startedFromTree();
    void statusTextsNameTheServersState();
    void unknownStatusNamed_data();
    void unknownStatusNamed();
    void scriptsSeeStatus_data();
    void scriptsSeeStatus();
    void propertyClamps_data();
    void propertyClamps();
    void upTime_data();
    void upTime();
    void base64RoundTrip();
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
    void postOfSession_data();
    void postOfSession();
    void postsEndInReverseOrder();
    void restartWithPosts();
    void postThatNeverFinishes();
    void haltAfterEnd();
    void waitedHaltAfterEnd();
};

void tst_VornServer::initTestCase()
{
    ServerTree::prepare();
}

void tst_VornServer::init()
{
    ServerTree::resetProcess();
}

void tst_VornServer::startedFromTree()
{
    ServerFixture server;
    QCOMPARE(server->statusInt(), 2);
    QCOMPARE(server->objectName(), QStringLiteral("server"));
    QCOMPARE(VornProcess::programDir().absolutePath(), QCoreApplication::applicationDirPath());
    QCOMPARE(VornProcess::installRoot().absolutePath(), ServerTree::root());
    // Relative paths, such as the '../etc/vorn.xml' that missingConfigFile finds in the log, are
    // resolved against the current directory, so the start has to leave it at the program's
    // folder.
    QCOMPARE(QDir::currentPath(), QCoreApplication::applicationDirPath());
    QCOMPARE(logDir(), ServerTree::path("logs") + "/");
    QCOMPARE(server->attribute("folders", "stat"), ServerTree::path("stat"));
    // The attribute keeps the configured 0, which lets the system choose a port; http_port() below
    // must give the port really bound, hence the check for more than 0.
    QCOMPARE(server->attribute("port"), QStringLiteral("0"));
    QVERIFY(server->isListening());
    QVERIFY(server->http_port() > 0);
    QCOMPARE(server->timeout_end(), 15000);
    QVERIFY(!server->requestPause());
}

// Scripts and the service show the state by these texts: each code the
// server passes through must read back as status() and be named, and
// different states must read differently.
void tst_VornServer::statusTextsNameTheServersState()
{
    ServerFixture server;
    // The map sorts by code, so the list compared below is in the order of the codes and not in
    // the order in which the server passed through them.
    QMap<int, QString> seen;
    // The signal reports only later changes, so the state the server is already in has to be
    // entered by hand.
    seen.insert(server->statusInt(), server->status());
    // status() is read inside the handler, while the reported code is still the current one; read
    // after end() has returned, it would give the text of the last state only.
    QObject::connect(server.server, &VornServer::sig_status, server.server,
                     [&](int code) { seen.insert(code, server->status()); });
    // end() contributes the stop codes, init() brings the server back to 2, and halt() from there
    // adds the codes of the application's stop and the final 0.
    server->end();
    QVERIFY(server->init());
    server->halt();
    QTRY_COMPARE_WITH_TIMEOUT(server->statusInt(), int(VornStatus::Stopped), 2000);
    QCOMPARE(seen.keys(), (QList<int>{VornStatus::Stopped, VornStatus::Initialized, VornStatus::StopBegun,
                                      VornStatus::Stopping, VornStatus::PostsStopped, VornStatus::AppStopBegun,
                                      VornStatus::AppStopping}));
    // Cuts the text for a bad code at its colon: 'неизвестный статус: (-1)' leaves 'неизвестный
    // статус'. A state whose text starts like that has no name of its own.
    const QString unknown = VornServer::statusStr(-1).section(QLatin1Char(':'), 0, 0);
    for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
        QCOMPARE(VornServer::statusStr(it.key()), it.value());
        QVERIFY2(!it.value().isEmpty() && !it.value().startsWith(unknown), qPrintable(it.value()));
    }
    const QStringList texts = seen.values();
    // A set drops duplicates, so two codes sharing one text would make it smaller than the list.
    QCOMPARE(QSet<QString>(texts.cbegin(), texts.cend()).size(), texts.size());
}

void tst_VornServer::unknownStatusNamed_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    // The code itself is part of the text, so a log or a script that shows it still tells which
    // number came in.
    QTest::newRow("above the codes") << 14 << "неизвестный статус: (14)";
    QTest::newRow("negative") << -1 << "неизвестный статус: (-1)";
}

void tst_VornServer::unknownStatusNamed()
{
    ServerFixture server;
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(VornServer::statusStr(code), text);
    QString viaMetaObject;
    // A call by name works only if the method is known to the meta-object system, which is also
    // how a script engine reaches it. Making statusStr() a plain static function would keep the
    // direct call above working and break this one.
    QVERIFY(QMetaObject::invokeMethod(server.server, "statusStr", Q_RETURN_ARG(QString, viaMetaObject),
                                      Q_ARG(int, code)));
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
    // The 5 is raised to 1000. The program saves what it read in t, puts 15000 back and ends with
    // t, because evaluate() returns the value of the last expression.
    QTest::newRow("clamped write") << "server.timeout_end = 5; var t = server.timeout_end; server.timeout_end = 15000; t"
                                   << "1000";
    // Holds only for a 64-bit Unix build; on another platform this row has to change.
    QTest::newRow("constant") << "server.sysType + ' ' + server.sysArch" << "unix x64";
}

void tst_VornServer::scriptsSeeStatus()
{
    ServerFixture server;
    QFETCH(QString, program);
    QScriptEngine engine;
    // Wrapped with the default ownership, so the engine does not delete the server, which stays
    // with the fixture.
    engine.globalObject().setProperty("server", engine.newQObject(server.server));
    const QScriptValue value = engine.evaluate(program);
    // After an exception evaluate() returns the error object, so its text serves as the failure
    // message.
    QVERIFY2(!engine.hasUncaughtException(), qPrintable(value.toString()));
    QTEST(value.toString(), "result");
}

void tst_VornServer::propertyClamps_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("written");
    QTest::addColumn<int>("read");
    // Each row writes a value and names what must be read back. The limits seen here are 0 to 1000
    // for the delay, 1000 to 600000 for the end timeout, 5 to 50 for pending connections and at
    // least 600 for the cookie life.
    QTest::newRow("delay above") << QByteArray("delayAnsMs") << 5000 << 1000;
    QTest::newRow("delay negative") << QByteArray("delayAnsMs") << -3 << 0;
    QTest::newRow("delay in range") << QByteArray("delayAnsMs") << 7 << 7;
    // Zero is not clamped to the nearest allowed value but replaced by 4194304, while 1 is taken
    // as it is.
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
    ServerFixture server;
    QFETCH(QByteArray, name);
    QFETCH(int, written);
    const QVariant before = server->property(name);
    // Only the signal of delayAnsMs is watched, and it must stay silent even in the rows that
    // write that property.
    QSignalSpy anySignal(server.server, SIGNAL(delayAnsMsChanged(int)));
    QVERIFY(server->setProperty(name, written));
    QTEST(server->property(name).toInt(), "read");
    QCOMPARE(anySignal.count(), 0);
    server->setProperty(name, before);
}

void tst_VornServer::upTime_data()
{
    QTest::addColumn<uint>("seconds");
    QTest::addColumn<bool>("shortForm");
    QTest::addColumn<QString>("text");
    // 93784 seconds are 86400 + 2 * 3600 + 3 * 60 + 4, so the long form gives one day and
    // 02:03:04. The short form has no day part and adds the 24 hours to the 2, which gives 26.
    QTest::newRow("long") << 93784u << false << "1 сут. 02:03:04";
    QTest::newRow("short") << 93784u << true << "26:03:04";
    QTest::newRow("seconds") << 59u << false << "0 сут. 00:00:59";
    QTest::newRow("zero short") << 0u << true << "00:00:00";
}

void tst_VornServer::upTime()
{
    ServerFixture server;
    QFETCH(uint, seconds);
    QFETCH(bool, shortForm);
    QTEST(server->upTime_format(seconds, shortForm), "text");
}

void tst_VornServer::base64RoundTrip()
{
    ServerFixture server;
    const QString text = QStringLiteral("пост: 1");
    QCOMPARE(server->fromBase64(server->toBase64(text)), text);
    // The length 5 is passed because a plain literal would end at the zero byte. All five bytes
    // are encoded, yet the decoded text stops at the zero: 'ab' comes back and 'cd' is lost.
    QCOMPARE(server->fromBase64(QString::fromLatin1(QByteArray("ab\0cd", 5).toBase64())), QStringLiteral("ab"));
}

void tst_VornServer::genNameAndChildren()
{
    ServerFixture server;
    const QString name = server->genName("stat");
    // The number has six hex digits of which the first three are zero, so a prefix has 0x1000
    // names, from 000000 to 000FFF.
    QVERIFY2(QRegularExpression("^stat_000[0-9A-F]{3}$").match(name).hasMatch(), qPrintable(name));
    QVERIFY(!server->containsChild(name));
    // Declared after the fixture, so it is destroyed first and takes itself off the server's list
    // of children; in the other order the server would delete an object that lives on the stack.
    QObject child(server.server);
    child.setObjectName(name);
    QVERIFY(server->containsChild(name));
    // A child of a child is not found: the lookup covers the server's direct children only.
    QObject grandChild(&child);
    grandChild.setObjectName("deep");
    QVERIFY(!server->containsChild("deep"));
    QVERIFY(server->containsChild("tmr_wakeUpper"));
}

void tst_VornServer::genNameReportsExhaustion()
{
    ServerFixture server;
    QList<QObject*> taken;
    // Takes all 4096 names of the prefix. After that genName() must give up with an empty string
    // and a log line, so callers have to be ready for an empty name.
    for (int i = 0; i < 0x1000; ++i) {
        auto* object = new QObject(server.server);
        object->setObjectName(QString::asprintf("full_%06X", i));
        taken << object;
    }
    server.markLog();
    QCOMPARE(server->genName("full"), QString());
    QVERIFY(server.newLog().contains(QStringLiteral("нет свободного имени с префиксом 'full'")));
    // The list is in number order, so index 0x123 holds full_000123, which becomes the only free
    // name. takeAt() also removes the pointer from the list, which keeps qDeleteAll() from
    // deleting it twice.
    delete taken.takeAt(0x123);
    QCOMPARE(server->genName("full"), QStringLiteral("full_000123"));
    qDeleteAll(taken);
}

void tst_VornServer::pidFileName()
{
    ServerFixture server;
    // The service is called 'Test/Svc'; its slash would be read as a folder separator in a path,
    // so it appears as an underscore in the file name.
    QCOMPARE(server->pidFileName(), ServerTree::path("tmp") + "/Vorn-Test_Svc.pid");
    QCOMPARE(server->tempPath(), ServerTree::path("tmp"));
    QVERIFY(server->isService());
    QCOMPARE(server->serviceName(), QStringLiteral("Test/Svc"));
}

// The file exists exactly as long as the server listens: it is there after the start, gone after
// end() and back after init(). Its content is the bare process number, with no line break after
// it.
void tst_VornServer::pidFileFollowsListening()
{
    ServerFixture server;
    QFile file(server->pidFileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray::number(QCoreApplication::applicationPid()));
    file.close();
    server->end();
    QVERIFY(!server->isListening());
    QVERIFY(!QFile::exists(server->pidFileName()));
    QVERIFY(server->init());
    QVERIFY(QFile::exists(server->pidFileName()));
}

void tst_VornServer::freePorts()
{
    // A result of 0 means that no port was found. A range with its ends swapped and one that
    // begins above 65535 both give it.
    QCOMPARE(VornServer::getFreeTcpPort(9000, 8000), 0);
    QCOMPARE(VornServer::getFreeTcpPort(70000, 80000), 0);
    QVERIFY(VornServer::getFreeTcpPort() > 0);
    // Holds the first port of the range open, so the search has to step over it and return a
    // higher one.
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::Any, 0));
    const int port = taken.serverPort();
    const int next = VornServer::getFreeTcpPort(port, port + 20);
    QVERIFY(next > port && next <= port + 20);
    // TCP and UDP ports are counted apart, so the listener above does not block this one, and the
    // first port of the range is a valid answer too. With the third argument set, only the range
    // is checked and not which port comes first.
    const int shuffled = VornServer::getFreeUdpPort(port, port + 20, true);
    QVERIFY(shuffled >= port && shuffled <= port + 20);
}

void tst_VornServer::initRefusedWhileRunning()
{
    ServerFixture server;
    // From here on newLog() gives only what is logged after the mark, so lines from the start
    // cannot satisfy the check.
    server.markLog();
    QVERIFY(!server->init());
    QCOMPARE(server->statusInt(), 2);
    QVERIFY(server.newLog().contains(QStringLiteral("вызов init() на рабочем сервере: отмена")));
}

void tst_VornServer::missingConfigFile()
{
    ServerFixture server;
    server->end();
    QCOMPARE(server->statusInt(), 5);
    QFile::remove(ServerTree::path("etc/vorn.xml"));
    server.markLog();
    QVERIFY(!server->init());
    // A failed start does not leave the code where it was: it goes from 5 to 0.
    QCOMPARE(server->statusInt(), 0);
    const QString log = server.newLog();
    QVERIFY2(log.contains(QStringLiteral("невозможно открыть файл '../etc/vorn.xml': ")), qPrintable(log));
    QVERIFY(log.contains(QStringLiteral(" (код 5) - выход")));
    // The config must be back before init(), which reads it again. That the second call succeeds
    // shows that a failed start does not bar a later one.
    ServerTree::writeConfig(ServerTree::kConfig);
    QVERIFY(server->init());
    QCOMPARE(server->statusInt(), 2);
}

void tst_VornServer::syntaxErrorInConfig()
{
    ServerFixture server;
    server->end();
    ServerTree::writeConfig("<Vorn><server>\n<folders>\n</Vorn>");
    server.markLog();
    QVERIFY(!server->init());
    QCOMPARE(server->statusInt(), 0);
    const QString log = server.newLog();
    QVERIFY2(log.contains(QStringLiteral("ошибка синтаксиса %1/etc/vorn.xml\nстрока-3, столбец-")
                                 .arg(QFileInfo(ServerTree::root()).fileName())), qPrintable(log));
    QVERIFY(log.contains(QStringLiteral("' - выход")));
    ServerTree::writeConfig(ServerTree::kConfig);
    QVERIFY(server->init());
}

void tst_VornServer::endRefusedWhenStopped()
{
    ServerFixture server;
    server->end();
    server.markLog();
    server->end();
    QCOMPARE(server->statusInt(), 5);
    QVERIFY(server.newLog().contains(QStringLiteral("вызов end() на не запущенном сервере: отмена")));
    QVERIFY(server->init());
}

void tst_VornServer::finalKeepsRunningAndStopped()
{
    ServerFixture server;
    QSignalSpy status(server.server, &VornServer::sig_status);
    QSignalSpy finished(server.server, &VornServer::finished);
    server->final();
    QCOMPARE(server->statusInt(), 2);
    server->end();
    // Drops the signals that end() sent, so that the count of 0 below speaks for final() alone.
    status.clear();
    server->final();
    QCOMPARE(server->statusInt(), 5);
    QCOMPARE(status.count(), 0);
    QCOMPARE(finished.count(), 0);
}

void tst_VornServer::restartWithoutPosts()
{
    ServerFixture server;
    QSignalSpy status(server.server, &VornServer::sig_status);
    // By the time restart() returns, the server has gone through 3, 4 and 5 and is at 2 again; the
    // test runs no event loop in between.
    server->restart();
    QCOMPARE(server->statusInt(), 2);
    QVERIFY(!server->requestPause());
    QCOMPARE(status.count(), 4);
    QCOMPARE(status.at(0).at(0).toInt(), 3);
    QCOMPARE(status.at(1).at(0).toInt(), 4);
    QCOMPARE(status.at(2).at(0).toInt(), 5);
    QCOMPARE(status.at(3).at(0).toInt(), 2);
}

void tst_VornServer::postsFromConfig()
{
    ServerFixture server(kPostsConfig);
    // No mark was set, because the lines of interest were logged while the fixture started the
    // server.
    const QString log = server.newLog();
    QCOMPARE(server->postCount(), 4);
    QCOMPARE(server->postName(0), QStringLiteral("main"));
    // The second post keeps its place but gets a generated name on the lower-case base, in the
    // same pattern that genName() yields.
    const QString renamed = server->postName(1);
    QVERIFY2(QRegularExpression("^main_000[0-9A-F]{3}$").match(renamed).hasMatch(), qPrintable(renamed));
    QVERIFY(log.contains(QStringLiteral("пост с именем 'Main' уже существует, будет переименован в '%1'").arg(renamed)));
    // The number is the element's position counted from 1, so the post at index 2 is post_3.
    QCOMPARE(server->postName(2), QStringLiteral("post_3"));
    QCOMPARE(server->postName(3), QStringLiteral("my_post_1"));
    QCOMPARE(server->postName(4), QString());
    QVERIFY(log.contains(QStringLiteral("невозможно открыть внешний файл настройки поста")));
    QVERIFY(log.contains(QStringLiteral("- пост не создан, пропуск")));
    // The counters are reached through the class and not through this server, so at least four are
    // asked for and not exactly four.
    QVERIFY(VornServer::postRestartCounters().size() >= 4);
}

void tst_VornServer::postQueries()
{
    ServerFixture server(kPostsConfig);
    QCOMPARE(server->statusInt("main"), 2);
    QCOMPARE(server->status("my_post_1"), QStringLiteral("инициализирован"));
    server.markLog();
    QCOMPARE(server->statusInt("nope"), -1);
    QVERIFY(server.newLog().contains(QStringLiteral("пост nope не найден")));
    QCOMPARE(server->status("nope"), QStringLiteral("пост nope не найден"));
    QVERIFY(server->postExist("main"));
    // postExist() tells upper from lower case, whereas postNameTaken() below does not. The second
    // is the one to ask before a name is given out, since 'Main' counts as taken once 'main'
    // exists.
    QVERIFY(!server->postExist("MAIN"));
    QCOMPARE(server->postByName("post_3")->objectName(), QStringLiteral("post_3"));
    // An unknown name yields the main post and not null, so a caller cannot use postByName() to
    // find out whether a post exists.
    QCOMPARE(server->postByName("nope")->objectName(), QStringLiteral("main"));
    QVERIFY(!server->postsEvaluating());
    QVERIFY(server->postNameTaken("POST_3"));
}

// The DevTools' probe asks which post a browser's session is on.
void tst_VornServer::postOfSession_data()
{
    QTest::addColumn<QVariant>("cookie");
    QTest::addColumn<QString>("post");

    QTest::newRow("the post its path names") << QVariant(QVariantMap{{"path", "/post_3/index.html"}}) << "post_3";
    QTest::newRow("a path of no post") << QVariant(QVariantMap{{"path", "/nope/x"}}) << "main";
    // The invalid variant means that the test sets no cookie at all. Like a path that names no
    // post, this leads to the main post.
    QTest::newRow("no cookie") << QVariant() << "main";
}

void tst_VornServer::postOfSession()
{
    QFETCH(QVariant, cookie);
    QFETCH(QString, post);

    ServerFixture server(kPostsConfig);
    if (cookie.isValid())
        server->setCookie("sid", cookie);
    // As unknown names fall back to the main post, a misspelt post in the table would be compared
    // with main without any warning.
    const VornHttpHandler* expected = server->postByName(post);
    QVERIFY(expected);
    QCOMPARE(server->httpPostOfSession("sid"), expected);
}

void tst_VornServer::postsEndInReverseOrder()
{
    ServerFixture server(kPostsConfig);
    QSignalSpy removed(server.server, &VornServer::sig_post_rem);
    server->end();
    QCOMPARE(server->statusInt(), 5);
    QCOMPARE(server->postCount(), 0);
    QCOMPARE(removed.count(), 4);
    // The posts were created from main to my_post_1, and the signals must name them the other way
    // round, so the main post outlives the others.
    QCOMPARE(removed.first().first().toString(), QStringLiteral("my_post_1"));
    QCOMPARE(removed.last().first().toString(), QStringLiteral("main"));
    QVERIFY(server->init());
}

void tst_VornServer::restartWithPosts()
{
    ServerFixture server(kPostsConfig);
    // The spy is set up after the first start, so its four signals come from the restart alone.
    QSignalSpy added(server.server, &VornServer::sig_post_add);
    server->restart();
    QCOMPARE(server->statusInt(), 2);
    QVERIFY(!server->requestPause());
    QCOMPARE(added.count(), 4);
    QCOMPARE(server->postCount(), 4);
    QCOMPARE(server->statusInt("post_3"), 2);
}

void tst_VornServer::postThatNeverFinishes()
{
    ServerFixture server(kLazyConfig);
    // 1000 is the lowest value the property accepts, which keeps the wait in end() short. Once the
    // time is up, end() must still reach 5 and drop the post.
    server->setTimeout_end(1000);
    server->end();
    QCOMPARE(server->statusInt(), 5);
    QCOMPARE(server->postCount(), 0);
    server->setTimeout_end(15000);
}

void tst_VornServer::haltAfterEnd()
{
    ServerFixture server;
    server->end();
    QCOMPARE(server->statusInt(), 5);
    QSignalSpy finished(server.server, &VornServer::finished);
    QSignalSpy stop(server.server, &VornServer::stop);
    server->halt();
    // stop is sent within halt() itself, while finished comes later from the event loop; until
    // then requestPause() is already true.
    QCOMPARE(stop.count(), 1);
    QVERIFY(server->requestPause());
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 2000);
    QCOMPARE(server->statusInt(), 0);
}

// The command channel's "halt" goes through waitEvalFinish, which must not
// wait for a status 2 that never comes back once the posts were ended.
void tst_VornServer::waitedHaltAfterEnd()
{
    ServerFixture server;
    server->end();
    QSignalSpy finished(server.server, &VornServer::finished);
    // The test does not call halt() itself: this call alone must bring the server to finished and
    // to status 0.
    server->waitEvalFinish();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 5000);
    QCOMPARE(server->statusInt(), 0);
}

// Creates a QCoreApplication, which gives the tests an event loop and applicationDirPath() without
// a display. The .moc include after it is needed because the class with Q_OBJECT is defined in a
// .cpp file.
QTEST_GUILESS_MAIN(tst_VornServer)
#include "tst_vornserver.moc"
