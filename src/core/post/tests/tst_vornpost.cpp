/*
 * Checks a post object built from an XML string, in most tests already started by startedPost().
 * Results are read in three places: return values, code evaluated in the post's own engine through
 * run(), and the server log. init() starts the server and writes the init.js that startedPost()
 * names, so both must come before a post is made; cleanup() stops the host again. markLog() sets a
 * mark in the log, and logHas() and logSince() then see only what was written after it.
 */
#include <QtTest>

#include "posthost.h"
#include "vornlog.h"
#include "vornstatus.h"

// The post object: name, configuration element, path lookups, script log,
// script errors and information queries.
class tst_VornPost : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void nameIsCleaned_data();
    void nameIsCleaned();
    void defDirsLosesTrailingSlashes();
    void setDefDirsMovesThePostDirectory();
    void calcDefDirsFollowsTheInitHandler();
    void propertyLookup_data();
    void propertyLookup();
    void attributesBecomeProperties();
    void scriptTagIsHidden();
    void scriptTagSyntaxErrorIsLogged();
    void scriptRunsBeforeEval();
    void externalSettingsComeFirst();
    void missingExternalSettingsAreSkipped();
    void brokenExternalSettingsAreSkipped();
    void relativePath_data();
    void relativePath();
    void scriptLog_data();
    void scriptLog();
    void scriptLogWithoutMessageThrows();
    void throwScriptKinds_data();
    void throwScriptKinds();
    void throwScriptWithStackLogsIt();
    void initRefusedFromScript();
    void secondInitIsRefused();
    void info_data();
    void info();
    void unknownInfoKeyIsExplained();

private:
    VornPost* startedPost(const QByteArray& inner = QByteArray(), const QByteArray& attributes = QByteArray());
    // The scripts given to it often end in a try/catch whose last expression is e: that expression
    // becomes the value of the evaluation, so a thrown error can be examined here like an ordinary
    // result.
    QScriptValue run(VornPost* post, const QString& code) { return post->scriptEngine()->evaluate(code); }

    PostHost m_host;
};

void tst_VornPost::init()
{
    // A message is written only when its level is below the threshold, so 2 lets errors and levels
    // 0 and 1 through. scriptLog() changes the threshold, and setting it here puts it back for the
    // next test.
    setLogThreshold(2);
    // When a check fails in init(), Qt Test skips the test function, so the tests use the server
    // without asking for it again.
    QVERIFY(m_host.startServer());
    PostHost::writeFile(QStringLiteral("stuff/p/init.js"), "var started = true;\n");
}

void tst_VornPost::cleanup()
{
    m_host.stop();
}

// Makes and starts the post 'p'. The attributes land inside the opening tag and the inner text
// after the handlers element, both as raw XML, so quoting is up to the caller. The post is
// initialized before it is returned, so files named in the configuration have to be written before
// this call.
VornPost* tst_VornPost::startedPost(const QByteArray& inner, const QByteArray& attributes)
{
    VornPost* post = m_host.makePost("<post objectName='p' defDirs='stuff@p' " + attributes
                                     + "><handlers init='init.js'/>" + inner + "</post>");
    post->init();
    return post;
}

void tst_VornPost::nameIsCleaned_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("expected");
    QTest::newRow("punctuation and blanks") << "my post-1" << "my_post_1";
    // The three characters between a and b give one underscore, not three.
    QTest::newRow("runs become one") << "a .-b" << "a_b";
    // Letters are not limited to ASCII: only the blank is replaced here.
    QTest::newRow("cyrillic letters stay") << QStringLiteral("пост 1") << QStringLiteral("пост_1");
    QTest::newRow("empty") << "" << "";
}

void tst_VornPost::nameIsCleaned()
{
    QFETCH(QString, given);
    QFETCH(QString, expected);
    // The configuration goes in as UTF-8, which keeps the Cyrillic row intact.
    VornPost* post = m_host.makePost(QStringLiteral("<post objectName='%1' defDirs='stuff@p'/>").arg(given).toUtf8());
    QCOMPARE(post->objectName(), expected);
    // The cleaned name is also written back to the configuration element, so object and element
    // agree.
    QCOMPARE(post->element().attribute(QStringLiteral("objectName")), expected);
    // With an empty name the searched text would end in a blank; trimming removes it.
    QVERIFY(m_host.logHas(QStringLiteral("создан объект поста %1").arg(expected).trimmed()));
}

void tst_VornPost::defDirsLosesTrailingSlashes()
{
    // The post is not started here: the directory is already resolved when makePost() returns. In
    // 'stuff@p///' the '@' becomes a path separator and all three trailing slashes go.
    VornPost* post = m_host.makePost("<post objectName='p' defDirs='stuff@p///'/>");
    QCOMPARE(post->defDirs(), PostHost::path(QStringLiteral("stuff/p")));
}

void tst_VornPost::setDefDirsMovesThePostDirectory()
{
    VornPost* post = m_host.makePost("<post objectName='p' defDirs='stuff@p'/>");
    // The new directory is created before the switch, so the test says nothing about a missing
    // one.
    QDir().mkpath(PostHost::path(QStringLiteral("stuff/q")));
    post->setDefDirs(QStringLiteral("stuff@q/"));
    QCOMPARE(post->defDirs(), PostHost::path(QStringLiteral("stuff/q")));
    // The text and the directory object have to move together; both lose the trailing slash of
    // 'stuff@q/'.
    QCOMPARE(post->getPostDir().absolutePath(), PostHost::path(QStringLiteral("stuff/q")));
    QVERIFY(m_host.logHas(QStringLiteral("установлен дефолтный каталог")));
}

void tst_VornPost::calcDefDirsFollowsTheInitHandler()
{
    PostHost::writeFile(QStringLiteral("stuff/q/js/init.js"), "var fromQ = true;");
    // The handler lies outside the configured directory, so the two candidates for the result
    // differ.
    VornPost* post = m_host.makePost("<post objectName='p' defDirs='stuff@p'><handlers init='stuff@q/js/init.js'/></post>");
    post->init();
    QVERIFY(post->isInitialized());
    // Takes the directory of the init script, with the file name cut off: 'stuff@q/js/init.js'
    // gives stuff/q/js in place of the configured stuff/p.
    post->calcDefDirs();
    QCOMPARE(post->defDirs(), PostHost::path(QStringLiteral("stuff/q/js")));
}

void tst_VornPost::propertyLookup_data()
{
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("attribute of a child") << QStringList{"handlers", "init"} << "init.js";
    QTest::newRow("nested two deep") << QStringList{"limits", "max"} << "5";
    // The walk stops at the empty name and 'init' is not looked at, so the result is the handlers
    // object itself, which reads as '[object Object]' when turned into text.
    QTest::newRow("path ends at the first empty name") << QStringList{"handlers", "", "init"} << "[object Object]";
    QTest::newRow("attribute of the post") << QStringList{"colour"} << "red";
    // A missing value gives an empty string, and quietly: propertyLookup() checks for each row
    // that no 'value is invalid' was logged.
    QTest::newRow("missing value") << QStringList{"nothing", "here"} << "";
}

void tst_VornPost::propertyLookup()
{
    QFETCH(QStringList, path);
    QFETCH(QString, expected);
    VornPost* post = startedPost("<limits max='5' min='1'/>", "colour='red'");
    m_host.markLog();
    // QStringList::value() gives an empty string past the end of the list. A path of one name is
    // thus passed as that name and two empty ones, which the lookup takes as the end of the path.
    QCOMPARE(post->property(path.value(0), path.value(1), path.value(2)), expected);
    QVERIFY(!m_host.logHas(QStringLiteral("value is invalid")));
}

void tst_VornPost::attributesBecomeProperties()
{
    VornPost* post = startedPost(QByteArray(), "colour='red'");
    // The qualified call is needed because the post's own property(), which takes a path of names,
    // hides the one of QObject.
    QCOMPARE(post->QObject::property("colour").toString(), QStringLiteral("red"));
    QCOMPARE(run(post, QStringLiteral("post.colour")).toString(), QStringLiteral("red"));
    // This post has no limits element, so the name must read as undefined and not as an empty
    // text.
    QCOMPARE(run(post, QStringLiteral("post.limits === undefined")).toBool(), true);
}

void tst_VornPost::scriptTagIsHidden()
{
    // The script attribute is evaluated and its value becomes a property named after the tag, here
    // post.table. The single quotes of the XML leave double quotes free for the script.
    VornPost* post = startedPost("<table script='{a: 1, b: \"x\"}'/>");
    QCOMPARE(run(post, QStringLiteral("post.table.b")).toString(), QStringLiteral("x"));
    // The property can be read but not enumerated: Object.keys() leaves it out, hence -1.
    QCOMPARE(run(post, QStringLiteral("Object.keys(post).indexOf('table')")).toInt32(), -1);
}

void tst_VornPost::scriptTagSyntaxErrorIsLogged()
{
    // The valid tag stands after the broken one to show that a syntax error costs only its own
    // tag: 'after' still becomes 7.
    VornPost* post = startedPost("<broken script='{a:'/><after script='7'/>");
    QVERIFY(m_host.logHas(QStringLiteral("конфигурационный файл:")));
    QVERIFY(m_host.logHas(QStringLiteral("tag 'broken script': SyntaxError")));
    QCOMPARE(run(post, QStringLiteral("typeof post.broken")).toString(), QStringLiteral("undefined"));
    QCOMPARE(run(post, QStringLiteral("post.after")).toInt32(), 7);
}

void tst_VornPost::scriptRunsBeforeEval()
{
    // 'se' comes out only if script runs first. In the other order eval would fail on the
    // undefined order, and script alone would leave 's'. Setting it through globalThis makes the
    // variable visible to both and to run().
    VornPost* post = startedPost("<x script='globalThis.order = \"s\"' eval='order += \"e\"'/>");
    QCOMPARE(run(post, QStringLiteral("order")).toString(), QStringLiteral("se"));
}

void tst_VornPost::externalSettingsComeFirst()
{
    PostHost::writeFile(QStringLiteral("stuff/p/ext.xml"),
                        "<settings tone='low' colour='blue'><deep k='v'/></settings>");
    // colour stands in both places and tone only in the file. The post's own attribute is applied
    // after the external ones, so colour ends as 'red' and not 'blue', while tone stays 'low'.
    VornPost* post = startedPost(QByteArray(), "nodexml='ext.xml' colour='red'");
    QCOMPARE(post->property(QStringLiteral("deep"), QStringLiteral("k")), QStringLiteral("v"));
    QCOMPARE(run(post, QStringLiteral("post.tone")).toString(), QStringLiteral("low"));
    QCOMPARE(run(post, QStringLiteral("post.colour")).toString(), QStringLiteral("red"));
}

void tst_VornPost::missingExternalSettingsAreSkipped()
{
    VornPost* post = startedPost(QByteArray(), "nodexml='absent.xml' colour='red'");
    QVERIFY(m_host.logHas(QStringLiteral("невозможно открыть файл внешних настроек absent.xml - пропуск")));
    QCOMPARE(post->property(QStringLiteral("colour")), QStringLiteral("red"));
}

void tst_VornPost::brokenExternalSettingsAreSkipped()
{
    // The root element is never closed, so parsing fails although the tone attribute itself is
    // well formed.
    PostHost::writeFile(QStringLiteral("stuff/p/bad.xml"), "<settings tone='low'>");
    VornPost* post = startedPost(QByteArray(), "nodexml='bad.xml' colour='red'");
    QVERIFY(m_host.logHas(QStringLiteral("ошибка синтаксиса stuff/p/bad.xml\nстрока-1")));
    QVERIFY(m_host.logHas(QStringLiteral(" - пропуск")));
    QCOMPARE(post->property(QStringLiteral("colour")), QStringLiteral("red"));
    // Nothing from a broken file is used, not even the attribute that stands before the error.
    QCOMPARE(post->property(QStringLiteral("tone")), QString());
}

void tst_VornPost::relativePath_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("file in a subdirectory") << "js/a.js" << "./js/a.js";
    QTest::newRow("file in the post directory") << "init.js" << "./init.js";
    // A name that is not found gives './' alone; the name is not carried into the result.
    QTest::newRow("found nowhere") << "nowhere.js" << "./";
}

void tst_VornPost::relativePath()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    PostHost::writeFile(QStringLiteral("stuff/p/js/a.js"), "1");
    // The lookup works on a post that has not been started.
    VornPost* post = m_host.makePost("<post objectName='p' defDirs='stuff@p'/>");
    QCOMPARE(post->getRelPath(name), expected);
}

// levelMark is empty in the rows where nothing is written, since scriptLog() looks at it only for
// written messages.
void tst_VornPost::scriptLog_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("threshold");
    QTest::addColumn<bool>("written");
    QTest::addColumn<QString>("levelMark");
    // 'info' stands for level 1: written at threshold 2, as 1 < 2, but not at threshold 1 in the
    // next row.
    QTest::newRow("info word below the threshold") << "post.log('info', 'word-i')" << 2 << true << "+1";
    QTest::newRow("info word at the threshold") << "post.log('info', 'word-i')" << 1 << false << "";
    // The word is matched whatever its case, and stands for level 2.
    QTest::newRow("debug word") << "post.log('Debug', 'word-d')" << 3 << true << "+2";
    // A mistyped level must not lose the message: it counts as an error, level -1, which passes
    // even threshold 0.
    QTest::newRow("unknown word is an error") << "post.log('zzz', 'word-z')" << 0 << true << "-1";
    // -5 is not taken as a level. It is handled like an unknown word, so the mark is -1 and not
    // -5.
    QTest::newRow("number below -4 is a word") << "post.log(-5, 'word-n')" << 0 << true << "-1";
    QTest::newRow("single text at level 0") << "post.log('single')" << 1 << true << "+0";
    // With text first and a number second, the number is the level, so 'swapped' is the message.
    QTest::newRow("message first, level second") << "post.log('swapped', 1)" << 2 << true << "+1";
    QTest::newRow("numeric level at the threshold") << "post.log(2, 'equal')" << 2 << false << "";
    QTest::newRow("negative numeric level") << "post.log(-1, 'negative')" << 0 << true << "-1";
}

void tst_VornPost::scriptLog()
{
    QFETCH(QString, call);
    QFETCH(int, threshold);
    QFETCH(bool, written);
    QFETCH(QString, levelMark);
    VornPost* post = startedPost();
    // Set only after the start, so that the post starts with the usual threshold. The mark that
    // follows keeps start-up messages out of the comparison.
    setLogThreshold(threshold);
    m_host.markLog();
    QCOMPARE(run(post, call).toBool(), written);
    // Takes the last quoted text of the call, which is the message in all rows. Cut at the quotes,
    // post.log('info', 'word-i') ends in the pieces word-i and ')', and -2 picks word-i;
    // post.log('swapped', 1) gives swapped in the same way.
    const QString text = call.section(QLatin1Char('\''), -2, -2);
    const QString log = m_host.logSince();
    QCOMPARE(log.contains(text), written);
    if (written)
        QVERIFY2(log.contains(QLatin1Char(' ') + levelMark + QLatin1Char(' ')), qPrintable(log));
}

void tst_VornPost::scriptLogWithoutMessageThrows()
{
    VornPost* post = startedPost();
    // With two numbers neither argument can be the message, so the call throws instead of logging.
    const QScriptValue error = run(post, QStringLiteral("try { post.log(1, 2); } catch (e) { e }"));
    QCOMPARE(error.property(QStringLiteral("message")).toString(), QStringLiteral("log(level, msg): msg ожидается строка"));
    QCOMPARE(error.property(QStringLiteral("name")).toString(), QStringLiteral("SyntaxError"));
}

void tst_VornPost::throwScriptKinds_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("errorName");
    QTest::newRow("reference error") << int(QScriptContext::ReferenceError) << "ReferenceError";
    QTest::newRow("syntax error") << int(QScriptContext::SyntaxError) << "SyntaxError";
    QTest::newRow("range error") << int(QScriptContext::RangeError) << "RangeError";
}

void tst_VornPost::throwScriptKinds()
{
    QFETCH(int, kind);
    QFETCH(QString, errorName);
    VornPost* post = startedPost();
    // Called from C++, the error comes back as the return value; called from a script, as below,
    // it is thrown.
    const QScriptValue error = post->throwScript(QScriptValue(QStringLiteral("boom")), QScriptContext::Error(kind));
    QCOMPARE(error.property(QStringLiteral("message")).toString(), QStringLiteral("boom"));
    QCOMPARE(error.property(QStringLiteral("name")).toString(), errorName);
    // Without a second argument the kind is SyntaxError. If nothing were thrown, the script would
    // return 'none', which has no such name, and the comparison would fail.
    const QScriptValue fromScript = run(post, QStringLiteral("try { post.throwScript('boom'); 'none' } catch (e) { e }"));
    QCOMPARE(fromScript.property(QStringLiteral("name")).toString(), QStringLiteral("SyntaxError"));
    // The kind as a number: the engine once found the call ambiguous with
    // the boolean form.
    const QScriptValue ofKind =
        run(post, QStringLiteral("try { post.throwScript('boom', %1); 'none' } catch (e) { e }").arg(kind));
    QCOMPARE(ofKind.property(QStringLiteral("message")).toString(), QStringLiteral("boom"));
    QCOMPARE(ofKind.property(QStringLiteral("name")).toString(), errorName);
}

void tst_VornPost::throwScriptWithStackLogsIt()
{
    VornPost* post = startedPost();
    m_host.markLog();
    // A boolean as second argument says whether the stack is logged. The kind stays SyntaxError,
    // as the call with false shows.
    const QScriptValue error = run(post, QStringLiteral("function f() { post.throwScript('deep', true); }\n"
                                                        "try { f(); } catch (e) { e }"));
    QCOMPARE(error.property(QStringLiteral("message")).toString(), QStringLiteral("deep"));
    QVERIFY(m_host.logHas(QStringLiteral("stack:\n  ")));
    // Without a new mark the stack logged by the first call would still be found, and the check
    // below would fail.
    m_host.markLog();
    const QScriptValue plain = run(post, QStringLiteral("try { post.throwScript('flat', false); } catch (e) { e }"));
    QCOMPARE(plain.property(QStringLiteral("name")).toString(), QStringLiteral("SyntaxError"));
    QVERIFY(!m_host.logHas(QStringLiteral("stack:\n  ")));
}

void tst_VornPost::initRefusedFromScript()
{
    VornPost* post = startedPost();
    // Script may not drive the life of the post it runs in. Each of these calls throws an error
    // that names the call, parentheses included.
    for (const char* call : {"init()", "reset()", "end()", "halt()"}) {
        const QScriptValue error = run(post, QStringLiteral("try { post.%1; 'none' } catch (e) { e.message }")
                                                 .arg(QLatin1String(call)));
        QCOMPARE(error.toString(), QStringLiteral("нельзя вызвать %1 из контекста скрипта").arg(QLatin1String(call)));
    }
    // The refused calls must leave no trace in the state, so the status is read after all four.
    QCOMPARE(post->statusInt(), int(VornStatus::Initialized));
}

void tst_VornPost::secondInitIsRefused()
{
    VornPost* post = startedPost();
    m_host.markLog();
    // startedPost() has already initialized the post. A second init() from C++ does not throw; it
    // logs a message and leaves the status alone.
    post->init();
    QVERIFY(m_host.logHas(QStringLiteral("пост уже инициализирован")));
    QCOMPARE(post->statusInt(), int(VornStatus::Initialized));
}

void tst_VornPost::info_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("ask") << "ask" << QVariant(QStringLiteral("ask scripts status timeStart timeWork timeWorkStr"));
    QTest::newRow("status") << "status" << QVariant(QStringLiteral("инициализирован"));
    QTest::newRow("time worked") << "timeWork" << QVariant(QStringLiteral("0"));
    // Holds only within the first second after the start, so info() has to put its question
    // straight after startedPost().
    QTest::newRow("time worked as text") << "timeWorkStr" << QVariant(QStringLiteral("0 сут. 00:00:00"));
    // The script is listed by its path relative to the post directory, in the form getRelPath()
    // gives.
    QTest::newRow("scripts entered") << "scripts" << QVariant(QVariantList{QStringLiteral("./init.js")});
}

void tst_VornPost::info()
{
    QFETCH(QString, key);
    QFETCH(QVariant, expected);
    VornPost* post = startedPost();
    QCOMPARE(post->info(key), expected);
}

void tst_VornPost::unknownInfoKeyIsExplained()
{
    VornPost* post = startedPost();
    m_host.markLog();
    // Keys are matched with their case, so 'Status' is unknown although 'status' is supported. The
    // explanation is both returned to the caller and logged at level -1.
    QCOMPARE(post->info(QStringLiteral("Status")).toString(),
             QStringLiteral("запрос 'Status' не распознан. Команда post.info('ask') выведет все поддерживаемые запросы"));
    QVERIFY(m_host.logHas(QStringLiteral("-1 ")));
    QVERIFY(m_host.logHas(QStringLiteral("запрос 'Status' не распознан")));
}

VORN_POST_TEST_MAIN(tst_VornPost)
#include "tst_vornpost.moc"
