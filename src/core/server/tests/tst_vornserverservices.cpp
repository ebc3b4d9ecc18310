/*
 * Calls the server's services both directly from C++ and from scripts, and compares their answers
 * and log lines. scriptEngineFor() gives an engine the globals that the script tests need. info()
 * has two faces: with an engine it returns data, without one it may return script text, which the
 * tests evaluate to see that foreign names and values stay inside their quotes. The clock setter
 * and the desktop hooks are replaced by functions of the tests, so neither the system time nor a
 * browser is touched.
 */
#include <QtTest>

#include <QScriptEngine>

#include <cerrno>
#include <sys/stat.h>
#include <sys/time.h>

#include "funcwrapper.h"
#include "serverfixture.h"
#include "vorndesktophooks.h"
#include "vornfiletimes.h"
#include "vornlog.h"
#include "vornscriptnatives.h"
#include "vornserver.h"

// The server's utility and system services, the account check and the
// information queries as scripts use them.
class tst_VornServerServices : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void fileTimesByMask_data();
    void fileTimesByMask();
    void clockRefusedWithoutTheRight();
    void clockSetThroughTheSeam();
    void delayedUrlReplacesThePending();
    void accountCheck_data();
    void accountCheck();
    void registeredAccountCheck();
    void mimeQueries();
    void tempFileNames();
    void deepStackKeptWhole();
    void infoKeys_data();
    void infoKeys();
    void listingQuotesNames();
    void listingFindsTheFolder_data();
    void listingFindsTheFolder();
    void cookieTextQuotesData();
    void logUpdateWithCurrentCount();
    void logUpdateKeepsLineBreaksInside();
    void unknownKeyAnswered();
};

namespace {

// Adds to the caller's engine and returns the same one; nothing is created or handed over. The
// global scriptEngine is what scripts pass to info() as its second argument, and post is the
// object that account callbacks see as this.
QScriptEngine* scriptEngineFor(VornServer* server, QScriptEngine& engine)
{
    engine.globalObject().setProperty("scriptEngine", engine.newQObject(&engine));
    engine.globalObject().setProperty("post", engine.newObject());
    server->installServerObject(&engine);
    return &engine;
}

// Reads whole seconds only, so the times compared in the tests must have no fraction.
QDateTime fileTime(const QString& path, bool access)
{
    struct stat info;
    ::stat(QFile::encodeName(path).constData(), &info);
    return QDateTime::fromSecsSinceEpoch(access ? info.st_atim.tv_sec : info.st_mtim.tv_sec);
}

} // namespace

void tst_VornServerServices::initTestCase()
{
    ServerTree::prepare();
}

void tst_VornServerServices::init()
{
    ServerTree::resetProcess();
    // The setter returns an errno value, 0 for success. It is set anew before each test because
    // clockSetThroughTheSeam installs one that refers to its own local variable, which is gone
    // when that test returns.
    VornFileTimes::clockSetter() = [](const timeval&) { return EPERM; };
}

void tst_VornServerServices::fileTimesByMask_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<bool>("result");
    QTest::addColumn<bool>("access");
    QTest::addColumn<bool>("write");
    // The mask has 1 for creation, 2 for access and 4 for write. Creation alone, an empty mask and
    // an unknown bit are refused and must leave both times as they were.
    QTest::newRow("creation only") << 1 << false << false << false;
    QTest::newRow("none") << 0 << false << false << false;
    QTest::newRow("beyond") << 8 << false << false << false;
    QTest::newRow("write") << 4 << true << false << true;
    QTest::newRow("access") << 2 << true << true << false;
    QTest::newRow("both") << 6 << true << true << true;
}

void tst_VornServerServices::fileTimesByMask()
{
    QFETCH(int, bits);
    ServerFixture server;
    const QString path = ServerTree::path("data/times.txt");
    ServerTree::writeFile("data/times.txt", "t");
    const QDateTime before = QDateTime::fromSecsSinceEpoch(1000000000);
    // Gives both times a known old value first, so that a time the mask leaves out can be told
    // from one that was set.
    VornFileTimes::set(path, before, 6);
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1600000000);
    QTEST(server->setFileTime(path, when, bits), "result");
    QFETCH(bool, access);
    QFETCH(bool, write);
    QCOMPARE(fileTime(path, true), access ? when : before);
    QCOMPARE(fileTime(path, false), write ? when : before);
    // An invalid date is refused even with a mask that is accepted otherwise.
    QVERIFY(!server->setFileTime(path, QDateTime(), 6));
}

void tst_VornServerServices::clockRefusedWithoutTheRight()
{
    ServerFixture server;
    QVERIFY(!server->setSystemDateTime(QDateTime::currentDateTime()));
    // The text after 'err' is the system's message for the code that the setter from init()
    // returned.
    QVERIFY(server.newLog().contains("SetSystemTime() failed err " + QString::fromLocal8Bit(strerror(EPERM))));
}

void tst_VornServerServices::clockSetThroughTheSeam()
{
    ServerFixture server;
    qint64 setTo = 0;
    VornFileTimes::clockSetter() = [&](const timeval& time) {
        // Puts seconds and microseconds together as milliseconds: 1700000000 * 1000 + 123000 /
        // 1000 gives 1700000000123. The cast comes before the multiplication so that it is done in
        // 64 bits.
        setTo = qint64(time.tv_sec) * 1000 + time.tv_usec / 1000;
        return 0;
    };
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1700000000123LL);
    QVERIFY(server->setSystemDateTime(when));
    QCOMPARE(setTo, 1700000000123LL);
    QVERIFY(server.newLog().contains("SetSystemTime() successful " + when.toString("yyyy-MM-dd-hh:mm:ss.zzz")));
}

void tst_VornServerServices::delayedUrlReplacesThePending()
{
    ServerFixture server;
    QStringList opened;
    VornDesktopHooks desktop;
    desktop.openUrl = [&](const QVariant& url) {
        opened << url.toString();
        return true;
    };
    VornDesktopHooks::install(desktop);
    // With a delay of 0 the hook is called before openUrl() returns, so the list can be checked at
    // once.
    QVERIFY(server->openUrl(QStringLiteral("now"), 0));
    QCOMPARE(opened, QStringList{"now"});
    // Only one delayed address is kept: the second call comes before the 10 ms are over and takes
    // the place of the first.
    QVERIFY(server->openUrl(QStringLiteral("first"), 10));
    QVERIFY(server->openUrl(QStringLiteral("second"), 30));
    QTRY_COMPARE(opened, (QStringList{"now", "second"}));
    // Waits longer than either delay, so that a first address that was merely late would still
    // show up.
    QTest::qWait(50);
    QCOMPARE(opened, (QStringList{"now", "second"}));
    // The hook writes to a local list, so it must be taken out before the test returns.
    VornDesktopHooks::install(VornDesktopHooks());
}

void tst_VornServerServices::accountCheck_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("result");
    const QString usage = "TypeError: использовать как authSystem(user, pass)  or  authSystem(ctx, func)";
    // Missing or wrongly typed arguments throw a TypeError with the usage text. Two strings are a
    // proper call, and with no callback registered they give -1.
    QTest::newRow("no arguments") << "server.authSystem()" << usage;
    QTest::newRow("numbers") << "server.authSystem(1, 2)" << usage;
    QTest::newRow("no callback") << "server.authSystem('a', 'b')" << "-1";
}

void tst_VornServerServices::accountCheck()
{
    QFETCH(QString, program);
    ServerFixture server;
    QScriptEngine engine;
    scriptEngineFor(server.server, engine);
    QTEST(engine.evaluate(program).toString(), "result");
    QVERIFY(!server->authOS());
}

void tst_VornServerServices::registeredAccountCheck()
{
    ServerFixture server;
    QScriptEngine engine;
    scriptEngineFor(server.server, engine);
    engine.globalObject().property("post").setProperty("who", "post");
    // Given a function alone, authSystem() registers it and returns true. The function then runs
    // with the global post as this, which is why who was set on that object above.
    QCOMPARE(engine.evaluate("server.authSystem(function (u, p) { return u === p && this.who === 'post'; })").toBool(),
             true);
    QCOMPARE(engine.evaluate("server.authSystem('a', 'a')").toBool(), true);
    QCOMPARE(engine.evaluate("server.authSystem('a', 'b')").toBool(), false);
    // An object before the function becomes its this, and the new callback takes the place of the
    // old one. The result is passed on as it is and not turned into a boolean: 'mine' + 'x' gives
    // 'minex'.
    engine.evaluate("server.authSystem({who: 'mine'}, function (u) { return this.who + u; })");
    QCOMPARE(engine.evaluate("server.authSystem('x', 'y')").toString(), QStringLiteral("minex"));
    // The C++ call goes to the same callback that the script registered.
    QCOMPARE(server->authOS("z", "z").toString(), QStringLiteral("minez"));
}

void tst_VornServerServices::mimeQueries()
{
    ServerFixture server;
    QCOMPARE(server->mime_ext("HTML").toMap().value("name").toString(), QStringLiteral("text/html"));
    // An unknown suffix gives false and not an empty map, so the result has to be checked before
    // it is used as a map.
    QCOMPARE(server->mime_ext("no-such-suffix"), QVariant(false));
    QCOMPARE(server->mime_all().toMap().value("png").toMap().value("name").toString(), QStringLiteral("image/png"));
    QVERIFY(server->mime_isText(ServerTree::path("stat/css/a.css")));
    const QVariantMap file = server->mime(ServerTree::path("stat/index.html")).toMap();
    QCOMPARE(file.value("fileName").toString(), QStringLiteral("index.html"));
    // The 7 is the size in bytes of index.html in the prepared tree and changes with that file's
    // content.
    QCOMPARE(file.value("size").toLongLong(), 7);
}

void tst_VornServerServices::tempFileNames()
{
    ServerFixture server;
    const QString first = server->genTempFileName("txt");
    QVERIFY(first.startsWith(QDir::tempPath() + "/vorn_"));
    QVERIFY(first.endsWith(".txt"));
    // Only a name is made up, not a file, so the caller has to create it.
    QVERIFY(!QFileInfo::exists(first));
    QVERIFY(server->genTempFileName() != first);
}

void tst_VornServerServices::deepStackKeptWhole()
{
    QScriptEngine engine;
    QScriptValue holder = engine.newObject();
    FuncWrapper::createFunc(&engine, holder, "stack", VornScriptNatives::js_stack, 0);
    engine.globalObject().setProperty("holder", holder);
    // deep(600) calls itself down to n = 0, which makes 601 calls of deep. The length is taken at
    // the bottom and handed up through each return, and a stack cut short on the way would miss
    // the mark.
    const int depth = engine.evaluate("function deep(n) { return n ? deep(n - 1) : holder.stack().length; } deep(600)")
                          .toInt32();
    QVERIFY2(depth > 600, qPrintable(QString::number(depth)));
}

void tst_VornServerServices::infoKeys_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("result");
    QTest::newRow("version") << "server.info('vorn_verFull')" << "Vorn v.2.9.1.1112";
    // typeof binds tighter than +, so this joins the word 'number' with the value. The digits
    // follow the Qt library in use and change with it.
    QTest::newRow("qt number") << "typeof server.info('qt_verShort') + server.info('qt_verShort')" << "number5158";
    QTest::newRow("text count") << "typeof server.info('posts_count')" << "string";
    QTest::newRow("tcp ports") << "var t = server.info('open_tcp', scriptEngine); t.length == 1 && t['0'] == server.http_port"
                               << "true";
    QTest::newRow("no posts") << "server.info('posts')" << "";
    QTest::newRow("no post runs") << "server.info('postName')" << "";
    QTest::newRow("service name") << "server.info('servicename') + ',' + server.info('SERVICENAME').length" << "Test/Svc,";
    QTest::newRow("system") << "server.info('system_info').supportsUUID" << "true";
    // Sixteen characters are the length of '/stat/index.html', so the part of the path that
    // depends on the machine is cut off.
    QTest::newRow("special name") << "server.info('stat@index.html').slice(-16)" << "/stat/index.html";
    // Splitting at blanks also cuts quoted entries that contain one: 'ls sname' turns into two
    // pieces, which the comma joins again as 'ls,sname'. A key added at either end of the answer
    // changes this row.
    QTest::newRow("ask") << "server.info('ask').split(' ').slice(0, 3) + '/' + server.info('ask').split(' ').slice(-7, -1) + ',' + server.info('ask').split(' ').slice(-1)"
                         << "applicationName,args,ask/'funcUpdateLog,#','ls,sname',profiler,postName,#sort";
}

void tst_VornServerServices::infoKeys()
{
    QFETCH(QString, program);
    ServerFixture server;
    QScriptEngine engine;
    scriptEngineFor(server.server, engine);
    QString result = engine.evaluate(program).toString();
    // Keeps the part before the comma, so the length of the second answer is not compared. For the
    // test on the tag, QByteArray compares the characters and not the pointers.
    if (QTest::currentDataTag() == QByteArray("service name"))
        result = result.section(',', 0, 0) + ',';
    QTEST(result, "result");
}

// A name that ends a quoted text must stay inside it.
void tst_VornServerServices::listingQuotesNames()
{
    ServerFixture server;
    // Put unescaped into a quoted argument, this name would close the string and the call and then
    // run x=1, which would leave a global x behind.
    ServerTree::writeFile("data/odd/a'b');x=1;('.txt", "o");
    const QString text = server->info("ls|" + ServerTree::path("data/odd")).toString();
    QScriptEngine engine;
    // The text evaluates to a function, and only calling it gives the list.
    QScriptValue function = engine.evaluate(text);
    const QScriptValue list = function.call();
    QVERIFY2(!engine.hasUncaughtException(), qPrintable(text));
    QVERIFY(!engine.globalObject().property("x").isValid());
    QStringList names;
    for (int i = 0; i < list.property("length").toInt32(); ++i)
        names << list.property(i).property("fileName").toString();
    QCOMPARE(names, (QStringList{"..", "a'b');x=1;('.txt"}));
    // A filter that matches nothing leaves an empty list; the '..' entry is dropped as well.
    QCOMPARE(server->info("ls|" + ServerTree::path("data/odd") + "|*.none").toString().count("fileName"), 0);
}

// The folder is the longest leading part of the key that is one; what
// follows its last separator is a filter or a mistyped name.
void tst_VornServerServices::listingFindsTheFolder_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("names");
    const QString dir = ServerTree::path("data/list");
    const QString spaced = ServerTree::path("data/two words");
    QTest::newRow("whole folder") << "ls " + dir << QStringList{"..", "a.txt", "b.js"};
    // With a filter the '..' entry disappears. Without one, or when the last word is only a
    // mistyped name, it comes first.
    QTest::newRow("filter after a blank") << "ls " + dir + " *.txt" << QStringList{"a.txt"};
    QTest::newRow("two filters") << "ls " + dir + "  *.txt *.js" << QStringList{"a.txt", "b.js"};
    QTest::newRow("filter after a bar") << "ls|" + dir + "|*.js" << QStringList{"b.js"};
    QTest::newRow("mistyped last word") << "ls " + dir + " nothing" << QStringList{"..", "a.txt", "b.js"};
    QTest::newRow("blank in the folder, bars") << "ls|" + spaced + "|*.txt" << QStringList{"c.txt"};
    // Cutting at the first blank would look for a folder 'two'; only the longer part 'two words'
    // exists, so '*.txt' remains as the filter.
    QTest::newRow("blank in the folder, blanks") << "ls " + spaced + " *.txt" << QStringList{"c.txt"};
    // A folder that does not exist gives an empty list and does not fall back to its parent.
    QTest::newRow("no such folder") << "ls " + dir + "/none" << QStringList();
}

void tst_VornServerServices::listingFindsTheFolder()
{
    QFETCH(QString, key);
    ServerFixture server;
    ServerTree::writeFile("data/list/a.txt", "a");
    ServerTree::writeFile("data/list/b.js", "b");
    ServerTree::writeFile("data/two words/c.txt", "c");
    QScriptEngine engine;
    scriptEngineFor(server.server, engine);
    const QVariantList entries = server->info(key, &engine).toList();
    QStringList names;
    for (const QVariant& entry : entries)
        names << entry.toMap().value("fileName").toString();
    QTEST(names, "names");
    // The same key without an engine gives script text, and both ways must find the same number of
    // entries.
    const QScriptValue listed = engine.evaluate(server->info(key).toString()).call();
    QCOMPARE(listed.property("length").toInt32(), names.size());
}

void tst_VornServerServices::cookieTextQuotesData()
{
    ServerFixture server;
    server->setCookie("c'1", QStringLiteral("']); y=1; (['"));
    QScriptEngine engine;
    const QScriptValue rows = engine.evaluate(server->info("cookies").toString());
    QVERIFY(!engine.hasUncaughtException());
    QVERIFY(!engine.globalObject().property("y").isValid());
    QCOMPARE(rows.property(0).property(0).toString(), QStringLiteral("c'1"));
    // A text value is shown with double quotes of its own, so these belong to the expected string.
    QCOMPARE(rows.property(0).property(1).toString(), QStringLiteral("\"']); y=1; (['\""));
}

void tst_VornServerServices::logUpdateWithCurrentCount()
{
    ServerFixture server;
    int count = 0;
    // Called only for the count: asking for an update from this number on means that nothing is
    // new.
    logLinesSince(-1, &count);
    const QString text = server->info(QStringLiteral("funcUpdateLog %1").arg(count)).toString();
    QScriptEngine engine;
    QScriptValue update = engine.evaluate(text);
    QVERIFY(update.isFunction());
    // A plain 5 is passed where the page would hold its lines. A missing length converts to 0, as
    // does that of an empty array, so both pass.
    QCOMPARE(update.call(QScriptValue(), {QScriptValue(5)}).property("length").toInt32(), 0);
}

// A logged text with a carriage return or a line separator inside one line
// must not end the update script's string.
void tst_VornServerServices::logUpdateKeepsLineBreaksInside()
{
    ServerFixture server;
    // In a script string a bare carriage return or U+2028 counts as the end of the line and would
    // be a syntax error; the quote after them would end the string early.
    const QString text = QStringLiteral("a\rb") + QChar(0x2028) + QStringLiteral("c'); x = 1; ('");
    logMsgAs(QStringLiteral("test"), "F", 0, "f", text, 0, false);
    QScriptEngine engine;
    QScriptValue update = engine.evaluate(server->info(QStringLiteral("funcUpdateLog -1")).toString());
    QVERIFY2(update.isFunction(), qPrintable(update.toString()));
    const QScriptValue lines = update.call(QScriptValue(), {engine.newArray()});
    QVERIFY(!engine.hasUncaughtException());
    QVERIFY(!engine.globalObject().property("x").isValid());
    const int last = lines.property("length").toInt32() - 1;
    // toHtmlEscaped() changes only <, >, & and the double quote. None of them occurs here, so the
    // text must come back character for character.
    QCOMPARE(lines.property(last).property(0).toString(), text.toHtmlEscaped());
}

void tst_VornServerServices::unknownKeyAnswered()
{
    ServerFixture server;
    QCOMPARE(server->info("nothing").toString(),
             QStringLiteral("запрос 'nothing' не распознан. Команда server.info('ask') выведет все поддерживаемые запросы"));
    QVERIFY(server.newLog().contains("запрос 'nothing' не распознан"));
    // A listing without a folder is answered with a text too and not with an empty list; only its
    // first word is compared.
    QCOMPARE(server->info("ls").toString().left(6), QStringLiteral("запрос"));
}

QTEST_GUILESS_MAIN(tst_VornServerServices)
#include "tst_vornserverservices.moc"
