/*
 * Runs the service through ServiceTree and checks over HTTP which part of it answers a request and
 * with what status, headers and body. One installation is built and started in initTestCase and
 * shared through m_service; its posts carry tiny scripts whose answers reveal what ran. Tests that
 * need another configuration, or a start or restart of their own, create a local ServiceTree
 * instead. In both cases posts, files and attributes are set before serve(), and log lines are
 * awaited where a later step depends on what the service has already done. Tests that change the
 * shared service have to put it back for those that follow.
 */
#include <QElapsedTimer>
#include <QtTest>

#include <cstdio>

#include "servicetree.h"
#include "rawhttpclient.h"

// Who answers a request in the real service: posts, static files, the
// favicon, Basic authentication and the handler's failures.
class tst_HttpDispatch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void dispatch_data();
    void dispatch();
    void parkedConnectionAnsweredLater();
    void sampleAnswersJson_data();
    void sampleAnswersJson();
    void firstPostWhenServerPostIsUnknown();
    void notFoundWithoutPosts();
    void busyWhileStarting();
    void basicAuthentication();
    void multipartFragmentIsAByteArray();
    void httpObjectAsScriptsSeeIt();
    void answerMethodsAsScriptsCallThem_data();
    void answerMethodsAsScriptsCallThem();
    void consoleInCmdHandler();
    void editedCmdScriptAnswersTheNextRequest_data();
    void editedCmdScriptAnswersTheNextRequest();
    void staticFolderFollowsARestart();

private:
    // Owned here: created in initTestCase, deleted in cleanupTestCase. Its scripts and settings
    // persist from one test and data row to the next.
    ServiceTree* m_service = nullptr;
};

namespace {

// The answer shows both the post that ran and the path it was given. A post chosen by name sees
// the path without its name ("/p1/x" gives "p1:/x"), while the fallback post sees it whole
// ("/P1/x" gives "p2:/P1/x").
const char kEcho[] = "function ans(http) { http.respPlainText(post.postName + ':' + http.path); }\n";
// Used with sizeof minus 1 so that the terminating zero of the literal is neither written to the
// file nor expected in the answer.
const char kFavicon[] = "\x89PNG\r\n\x1a\nicon";

// The /park request returns without answering. Any other path takes the parked connection back,
// answers it with its own path and then answers itself; the check on parked lets a release with
// nothing parked still get its answer.
const char kDelay[] =
    "function ans(http) {\n"
    "    if (http.path == '/park') { post.moveConnectionToDelay('parked'); post.log('i', 'now parked'); return; }\n"
    "    var parked = post.removeDelayConnection('parked');\n"
    "    if (parked) parked.respPlainText('late:' + parked.path);\n"
    "    http.respPlainText('released');\n"
    "}\n";

// What a handler sees of its http object, and that what it adds to it is
// gone by the next request on the same connection.
const char kSeen[] =
    "function ans(http) {\n"
    "    var seen = [typeof http.mine, http.mapName, String(http), post.type(http)];\n"
    "    http.mine = 1;\n"
    "    http.mapName = 'changed'; delete http.mapName; delete http.toString;\n"
    "    var names = [];\n"
    "    for (var name in http) names.push(name);\n"
    "    seen.push(http.mapName, names.indexOf('mapName'), names.indexOf('toString'), names.indexOf('respJSON') >= 0,\n"
    "              names.indexOf('path') >= 0, typeof http.respJSON, http.respJSON.length, http.respError.length,\n"
    "              http.respPlainText.length, http.respFile.length, http.argByKey.length, http.mine);\n"
    "    http.tag = 'tag'; http.contentName = 'n.txt'; http.contentName = '';\n"
    "    seen.push(http.tag, http.contentName === '', http.objectName);\n"
    "    http.respPlainText(seen.join(','));\n"
    "}\n";

// Only 500 has a body here: the fixed status text, a line break and the message given. Any other
// code yields an empty array, so a row for another status would need its own text.
QByteArray errorBody(int code, const char* text)
{
    return code == 500 ? QString::fromUtf8("500 Internal Server Error («внутренняя ошибка сервера»)\r\n%1").arg(QString::fromUtf8(text)).toUtf8()
                       : QByteArray();
}

}  // namespace

void tst_HttpDispatch::initTestCase()
{
    m_service = new ServiceTree;
    QVERIFY(m_service->isReady());
    // The server post is the second one on purpose: an answer from p2 proves that serverPost was
    // honoured, whereas p1 would also be the result of simply taking the first post.
    m_service->setServerAttributes(QStringLiteral("serverPost=\"p2\""));
    m_service->addPost("p1", kEcho);
    m_service->addPost("p2", kEcho);
    // A null script here and an empty one in the next post lead to different failures: the
    // dispatch rows expect "не найден cmd.js" from this post and the message about an empty script
    // from the other.
    m_service->addPost("nocmd", QString(), QString());
    m_service->addPost("empty", QStringLiteral(""));
    m_service->addPost("noans", QStringLiteral("var x = 1;\n"));
    m_service->addPost("throws", QStringLiteral("function ans(http) { throw new Error('boom'); }\n"));
    // Has no handler function: the script's top-level code answers. Two dispatch rows ask it with
    // different paths, /t and /u, so a script run only for the first request would be noticed.
    m_service->addPost("top", QStringLiteral("http.respPlainText('top:' + http.path);\n"));
    m_service->addPost("both", QStringLiteral("function answer(http) { http.respPlainText('answer'); }\n"
                                              "function ans(http) { http.respPlainText('ans'); }\n"));
    m_service->addPost("delay", kDelay);
    m_service->addPost("seen", kSeen);
    // Runs whatever the js query argument holds, so a test can supply the handler's body itself.
    // The rows of answerMethodsAsScriptsCallThem use it, and so does the delay switch in
    // editedCmdScriptAnswersTheNextRequest.
    m_service->addPost("calls", QStringLiteral("function ans(http) { eval(http.argByKey('js')); }\n"));
    // Naming the answer methods in its text gives a handler their quick forms.
    m_service->addPost("named", QStringLiteral("// http.respJSON, http.respPlainText\n"
                                               "function ans(http) { eval(http.argByKey('js')); }\n"));
    m_service->addPost("frag", QStringLiteral("function ans(http) { var b = http.postFragBodyByteArr(0);\n"
                                              "http.respPlainText((b instanceof ByteArray) + ':' + b.toHex(true, '')); }\n"));
    m_service->addPost("special", QStringLiteral("function ans(http) { try { throw new Error(); } catch (e) { http.respPlainText(e.fileName); } }\n"),
                       QStringLiteral("cmd=\"stuff@special/cmd.js\""));
    // The line breaks in this script matter: console.log stands on its second line, and
    // consoleInCmdHandler expects the log to name cmd.js:2.
    m_service->addPost("cons", QStringLiteral("function ans(http) {\n  console.log('from cmd', {k: 1});\n"
                                              "  http.respPlainText(console._log('x') + '|' + __FILE__);\n}\n"));
    // v0 is only the starting text. The editing test rewrites this file and leaves its last
    // version behind for the next data row.
    m_service->addPost("edit", QStringLiteral("function ans(http) { http.respPlainText('v0'); }\n"));
    m_service->addPost("tmpl", QStringLiteral("function ans(http) { http.respTmplFile('page.html'); }\n"));
    // Each marked expression is replaced by its value: for /tmpl/x the first two give "/x" and
    // "3". The last one names nothing that exists, so the error text, with its angle brackets
    // escaped, is expected in its place.
    m_service->writeScript("tmpl", "page.html", "<p><!--=http.path--> <!--=1+2--></p><!--=noSuchName-->");
    ScratchInstall& tree = m_service->install();
    tree.writeFile("stat/a.txt", "static a");
    tree.writeFile("stat/css/x.css", "b{}");
    tree.writeFile("stat/favicon.png", QByteArray(kFavicon, sizeof kFavicon - 1));
    QVERIFY2(m_service->serve(), qPrintable(m_service->output()));
}

void tst_HttpDispatch::cleanupTestCase()
{
    delete m_service;
}

void tst_HttpDispatch::dispatch_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QByteArray>("body");

    const QByteArray ok = "200 OK";
    QTest::newRow("post by first element") << "/p1/x" << ok << QByteArray("p1:/x");
    // P1 matches no post, so the request goes to serverPost, and the first path element stays in
    // the path.
    QTest::newRow("names compare case-sensitively") << "/P1/x" << ok << QByteArray("p2:/P1/x");
    QTest::newRow("static file") << "/a.txt" << ok << QByteArray("static a");
    QTest::newRow("static file under stat") << "/stat/a.txt" << ok << QByteArray("static a");
    QTest::newRow("nested static file") << "/css/x.css" << ok << QByteArray("b{}");
    // A path that names a folder is not answered from the static files but falls through to the
    // server post, as the next row checks for a folder inside stat.
    QTest::newRow("stat folder is no file") << "/stat" << ok << QByteArray("p2:/stat");
    QTest::newRow("static folder is no file") << "/css" << ok << QByteArray("p2:/css");
    QTest::newRow("no element goes to serverPost") << "/" << ok << QByteArray("p2:/");
    // The answer comes from stat/favicon.png although the request names an .ico file. The two rows
    // after it mark the limits: the bare name counts too, a longer name does not.
    QTest::newRow("favicon") << "/favicon.ico" << ok << QByteArray(kFavicon, sizeof kFavicon - 1);
    QTest::newRow("favicon without suffix") << "/favicon" << ok << QByteArray(kFavicon, sizeof kFavicon - 1);
    QTest::newRow("longer name is no favicon") << "/faviconx.ico" << ok << QByteArray("p2:/faviconx.ico");
    QTest::newRow("query reaches the post") << "/p2/q?a=1" << ok << QByteArray("p2:/q");
    QTest::newRow("top level answers") << "/top/t" << ok << QByteArray("top:/t");
    QTest::newRow("top level answers again") << "/top/u" << ok << QByteArray("top:/u");
    QTest::newRow("ans before answer") << "/both/" << ok << QByteArray("ans");
    QTest::newRow("no cmd.js") << "/nocmd/x" << QByteArray("500 Error") << errorBody(500, "не найден cmd.js");
    QTest::newRow("empty cmd.js") << "/empty/x" << QByteArray("500 Error") << errorBody(500, "скрипт ./cmd.js пустой");
    QTest::newRow("no handler function") << "/noans/x" << QByteArray("500 Error") << errorBody(500, "ошибка выполнения");
    QTest::newRow("handler throws") << "/throws/x" << QByteArray("500 Error") << errorBody(500, "ошибка выполнения");
    // The same failing post is asked twice, to show that an exception in the first request leaves
    // the post able to run its handler for the second.
    QTest::newRow("handler throws again") << "/throws/y" << QByteArray("500 Error") << errorBody(500, "ошибка выполнения");
    QTest::newRow("special handler name runs as its file") << "/special/" << ok << QByteArray("./cmd.js");
    QTest::newRow("template") << "/tmpl/x" << ok
                              << QByteArray("<p>/x 3</p>page.html:1 &lt;eval&gt;():(ReferenceError: Can't find variable: "
                                            "noSuchName)");
}

void tst_HttpDispatch::dispatch()
{
    QFETCH(QString, target);
    QFETCH(QByteArray, status);
    const QByteArray answer = m_service->get(target);
    // The line break is part of the comparison, so the status line has to end exactly there and a
    // longer reason text would fail.
    QVERIFY2(answer.startsWith("HTTP/1.1 " + status + "\r\n"), answer.constData());
    QTEST(ServiceTree::bodyOf(answer), "body");
}

void tst_HttpDispatch::consoleInCmdHandler()
{
    const QByteArray answer = m_service->get(QStringLiteral("/cons/"));
    QCOMPARE(ServiceTree::bodyOf(answer), QByteArray("QString: x|./cmd.js"));
    // waitFor takes a regular expression, hence the escaped parentheses, while contains() below
    // compares plain text. The wait comes first because the log line may reach the test later than
    // the answer does.
    QVERIFY2(m_service->waitFor(QStringLiteral("cmd.js:2 ans\\(\\) cons: console.log\\(\\)")), qPrintable(m_service->output()));
    QVERIFY(m_service->output().contains(QStringLiteral("console.log()\nQString: from cmd\nQVariantMap: {\n  \"k\": 1\n}")));
}

void tst_HttpDispatch::editedCmdScriptAnswersTheNextRequest_data()
{
    QTest::addColumn<bool>("byRename");
    QTest::addColumn<int>("delayMs");
    QTest::newRow("rewritten in place") << false << 1;
    QTest::newRow("replaced by a rename") << true << 1;
    // Answers without a delay share one look at the script per turn.
    QTest::newRow("rewritten in place, no delay") << false << 0;
    QTest::newRow("replaced by a rename, no delay") << true << 0;
}

// On one kept connection, as an editor saves the script between requests.
void tst_HttpDispatch::editedCmdScriptAnswersTheNextRequest()
{
    QFETCH(bool, byRename);
    QFETCH(int, delayMs);
    // The script travels percent-encoded: %3D is "=" and %3B is ";". For 0 the post runs
    // "server.delayAnsMs=0;http.respPlainText(server.delayAnsMs)", and the answer "0" confirms
    // that the new value is in force before the test goes on.
    const auto setDelay = [this](int ms) {
        const QByteArray answer = m_service->get(QStringLiteral("/calls/?js=server.delayAnsMs%3D") + QString::number(ms)
                                                 + QStringLiteral("%3Bhttp.respPlainText(server.delayAnsMs)"));
        QCOMPARE(ServiceTree::bodyOf(answer), QByteArray::number(ms));
    };
    setDelay(delayMs);
    // The delay belongs to the shared service, so it is set to 1 on every way out, including the
    // early return of a failed check. Without this the rows with no delay would affect the tests
    // after them.
    auto restoreDelay = qScopeGuard([&] { setDelay(1); });
    const QString path = m_service->install().path(QStringLiteral("stuff/edit/cmd.js"));
    RawHttpClient client(m_service->httpPort());
    client.send("GET /edit/ HTTP/1.1\r\n\r\n");
    const QByteArray before = ServiceTree::bodyOf(client.nextAnswer(10000));
    QVERIFY(before.startsWith('v'));
    // Counting goes on from the version now served, as earlier rows have already changed the file.
    // From "v0" this writes v1, v2 and v3; the next row then starts at "v3" and writes v4 to v6.
    // Every text differs from the one before it, so a stale script cannot pass.
    for (int version = before.mid(1).toInt() + 1, last = version + 3; version < last; ++version) {
        const QByteArray text = "function ans(http) { http.respPlainText('v" + QByteArray::number(version) + "'); }\n";
        // In place, the existing file is truncated and refilled. For a rename, a complete file is
        // prepared beside it and then takes over the name, so the path leads to a different file.
        QFile file(byRename ? path + QStringLiteral(".new") : path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        // The text has to reach the file before its time is set: bytes still buffered would be
        // written by close() and move the modification time back to the present.
        file.flush();
        // A time of its own: two saves within one millisecond look alike.
        QVERIFY(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(version), QFileDevice::FileModificationTime));
        file.close();
        if (byRename)
            QVERIFY(::rename(QFile::encodeName(path + QStringLiteral(".new")), QFile::encodeName(path)) == 0);
        // Sent at once, with no wait for the service to notice the change: the very next request
        // on the open connection has to run the new text.
        client.send("GET /edit/ HTTP/1.1\r\n\r\n");
        QCOMPARE(ServiceTree::bodyOf(client.nextAnswer(10000)), "v" + QByteArray::number(version));
    }
}

void tst_HttpDispatch::multipartFragmentIsAByteArray()
{
    // The fragment holds a zero byte, so its length is given explicitly; built from the bare
    // literal, the array would end after the first byte. The expected answer "0100FF" shows that
    // all three bytes arrived unchanged.
    const QByteArray body = "--XyZ\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a.bin\"\r\n"
                            "Content-Type: application/octet-stream\r\n\r\n"
                            + QByteArray("\x01\x00\xff", 3) + "\r\n--XyZ--\r\n";
    RawHttpClient client(m_service->httpPort());
    client.send("POST /frag/up HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=XyZ\r\nContent-Length: "
                + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    QCOMPARE(ServiceTree::bodyOf(client.nextAnswer(10000)), QByteArray("true:0100FF"));
}

void tst_HttpDispatch::httpObjectAsScriptsSeeIt()
{
    // The values follow the order of the pushes in kSeen. The leading "undefined" is the type of
    // http.mine before it is set, and the 1 near the end is its value afterwards. mapName still
    // reads "Http" after being assigned and deleted, and neither it nor toString turns up in the
    // enumeration.
    const QByteArray seen = "undefined,Http,Http,Http,Http,-1,-1,false,true,function,0,0,0,0,0,1,tag,true,http";
    RawHttpClient client(m_service->httpPort());
    // The second round is the real test: had the first request's additions survived on the
    // connection, typeof http.mine would read "number" instead of "undefined".
    for (int i = 0; i < 2; ++i) {
        client.send("GET /seen/ HTTP/1.1\r\n\r\n");
        QCOMPARE(ServiceTree::bodyOf(client.nextAnswer(10000)), seen);
    }
}

// The answer methods scripts call most, called in every way a script can:
// the answers are those of the connection's own meta-object methods.
void tst_HttpDispatch::answerMethodsAsScriptsCallThem_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    const QByteArray json = "application/json; charset=UTF-8";
    const QByteArray text = "text/plain; charset=UTF-8";
    QTest::newRow("json object") << "http.respJSON({a: 1, t: 'т'})" << json << QByteArray("{\"a\":1,\"t\":\"т\"}");
    QTest::newRow("json text as it is") << "http.respJSON('[1]')" << json << QByteArray("[1]");
    // An empty string is the exception to text being sent as it is: it is answered as the JSON
    // string "", two quote characters, not as an empty body.
    QTest::newRow("json empty text") << "http.respJSON('')" << json << QByteArray("\"\"");
    QTest::newRow("json of the body set before") << "http.setBody('pre'); http.respJSON()" << json << QByteArray("pre");
    // An explicit undefined is not the same as no argument: the row above sends the body set
    // before, this one ignores it and sends the word "undefined".
    QTest::newRow("json undefined") << "http.setBody('pre'); http.respJSON(undefined)" << json << QByteArray("undefined");
    // The list keeps only key "a", so b is dropped, while the array's own element is not filtered.
    // A space of 1 indents by one blank per level, which puts the nested 1 after two blanks.
    QTest::newRow("json replacer and space") << "http.respJSON({a: [1], b: 2}, ['a'], 1)" << json
                                             << QByteArray("{\n \"a\": [\n  1\n ]\n}");
    QTest::newRow("json space as text") << "http.respJSON({a: 1}, null, '--')" << json << QByteArray("{\n--\"a\": 1\n}");
    QTest::newRow("json more arguments") << "http.respJSON({a: 1}, null, 0, 'x')" << json << QByteArray("{\"a\":1}");
    // Called without its object, the method still answers the current request. The two rows below
    // check the same with an unrelated this.
    QTest::newRow("json detached") << "var f = http.respJSON; f({d: 1})" << json << QByteArray("{\"d\":1}");
    QTest::newRow("json on a plain this") << "http.respJSON.call({}, {p: 1})" << json << QByteArray("{\"p\":1}");
    QTest::newRow("json on another object") << "http.respJSON.call(post, {q: 1})" << json << QByteArray("{\"q\":1}");
    QTest::newRow("text") << "http.respPlainText('t')" << text << QByteArray("t");
    QTest::newRow("text of a number") << "http.respPlainText(5)" << text << QByteArray("5");
    QTest::newRow("text of null") << "http.respPlainText(null)" << text << QByteArray("");
    QTest::newRow("text detached") << "var f = http.respPlainText; f('d')" << text << QByteArray("d");
    QTest::newRow("text more arguments") << "http.respPlainText('a', 'b')" << text << QByteArray("a");
    // The missing argument raises an exception and sends nothing, so the catch block can still
    // answer, with the error's own text as the body.
    QTest::newRow("text without argument")
        << "try { http.respPlainText(); } catch (e) { http.respPlainText(String(e)); }" << text
        << QByteArray("SyntaxError: too few arguments in call to respPlainText(); candidates are\n    respPlainText(QString)");
    QTest::newRow("text on another object") << "http.respPlainText.call(post, 'x')" << text << QByteArray("x");
    QTest::newRow("method as a value")
        << "var j = http.respJSON; http.respPlainText([String(j), j.name, j.length, typeof j.prototype, j === http.respJSON,"
           " http.respPlainText.name].join('|'))"
        << text << QByteArray("function respJSON() {\n    [native code]\n}|respJSON|0|undefined|true|respPlainText");
    QTest::newRow("replaced by the script") << "http.respPlainText = function (t) { http.respJSON({over: t}); };"
                                               " http.respPlainText('o')"
                                            << json << QByteArray("{\"over\":\"o\"}");
    // Depends on the row above running first: that one overwrote respPlainText on the http object,
    // and this one shows that the next request to the same post finds the original method again.
    QTest::newRow("not replaced for the next request") << "http.respPlainText('again')" << text << QByteArray("again");
    // The global http can be neither overwritten nor deleted and is not listed among the global
    // object's keys: the assignment of 5 has no effect, delete returns false and indexOf gives -1.
    QTest::newRow("the http global")
        << "var g = (function () { return this; })(); var was = g.http === http; g.http = 5; var gone = delete g.http;"
           " http.respPlainText([was, g.http === http, gone, Object.keys(g).indexOf('http')].join('|'))"
        << text << QByteArray("true|true|false|-1");
}

void tst_HttpDispatch::answerMethodsAsScriptsCallThem()
{
    QFETCH(QString, script);
    QFETCH(QByteArray, contentType);
    // The engine's own methods and the quick forms answer alike.
    for (const char* post : {"calls", "named"}) {
        // arg() fills in the post name before the encoded script is appended. The other way round,
        // a sequence such as %20 in the script could be taken for a place marker.
        const QByteArray answer = m_service->get(QStringLiteral("/%1/?js=").arg(QLatin1String(post))
                                                 + QString::fromLatin1(QUrl::toPercentEncoding(script)));
        QVERIFY2(answer.startsWith("HTTP/1.1 200 OK\r\n"), answer.constData());
        QVERIFY2(answer.contains("\r\nContent-Type: " + contentType + "\r\n"), answer.constData());
        QTEST(ServiceTree::bodyOf(answer), "body");
    }
}

void tst_HttpDispatch::parkedConnectionAnsweredLater()
{
    RawHttpClient parked(m_service->httpPort());
    parked.send("GET /delay/park HTTP/1.1\r\n\r\n");
    // The release must not overtake the parking: if it ran first it would find nothing parked, and
    // the first client would wait in vain for its answer.
    QVERIFY(m_service->waitFor(QStringLiteral("now parked")));
    const QByteArray released = m_service->get("/delay/release");
    QCOMPARE(ServiceTree::bodyOf(released), QByteArray("released"));
    QCOMPARE(ServiceTree::bodyOf(parked.nextAnswer(10000)), QByteArray("late:/park"));
    // Parking is no news for the terminal (before: a trace line each time).
    QVERIFY(!m_service->output().contains(QStringLiteral("~~~~ moveConnectionToDelay")));
}

// The staged sample installation as the run command serves it.
void tst_HttpDispatch::sampleAnswersJson_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QByteArray>("statusLine");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("bodyStart");
    QTest::newRow("post root") << "/sample/" << QByteArray("HTTP/1.1 200 OK") << QByteArray("application/json; charset=UTF-8")
                               << QByteArray("{\"post\":\"sample\"");
    QTest::newRow("post query") << "/sample/hello?name=Vorn" << QByteArray("HTTP/1.1 200 OK")
                                << QByteArray("application/json; charset=UTF-8") << QByteArray("{\"hello\":\"Vorn\"}");
    QTest::newRow("static file") << "/index.html" << QByteArray("HTTP/1.1 200 OK") << QByteArray("text/html; charset=UTF-8")
                                 << QByteArray("<!DOCTYPE html>");
    QTest::newRow("favicon") << "/favicon.ico" << QByteArray("HTTP/1.1 200 OK") << QByteArray("image/png")
                             << QByteArray("\x89PNG");
    // An empty content type means the header is not checked, and an empty body start matches any
    // body, so the two 404 rows test the status line alone.
    QTest::newRow("unknown path") << "/nothing" << QByteArray("HTTP/1.1 404 Error") << QByteArray() << QByteArray();
    QTest::newRow("unknown post path") << "/sample/nothing" << QByteArray("HTTP/1.1 404 Error") << QByteArray()
                                       << QByteArray();
}

// Each row copies the staged scripts, static files and configuration into a fresh installation and
// starts it, so the staging folder itself is only read.
void tst_HttpDispatch::sampleAnswersJson()
{
    QFETCH(QString, target);
    QFETCH(QByteArray, statusLine);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, bodyStart);
    ServiceTree service;
    QVERIFY(service.isReady());
    const QDir stage(QStringLiteral(VORN_STAGE_DIR));
    for (const QString& file : {QStringLiteral("stuff/sample/init.js"), QStringLiteral("stuff/sample/cmd.js"),
                                QStringLiteral("stuff/sample/end.js"), QStringLiteral("stat/index.html"),
                                QStringLiteral("stat/favicon.png")}) {
        QFile staged(stage.filePath(file));
        QVERIFY2(staged.open(QIODevice::ReadOnly), qPrintable(staged.fileName()));
        QVERIFY(service.install().writeFile(file, staged.readAll()));
    }
    QFile config(stage.filePath(QStringLiteral("etc/vorn.xml")));
    QVERIFY(config.open(QIODevice::ReadOnly));
    // The staged configuration is used as it stands, so the sample post comes from there and no
    // addPost is needed.
    service.useConfig(config.readAll());
    QVERIFY2(service.serve(), qPrintable(service.output()));
    const QByteArray answer = service.get(target);
    QVERIFY2(answer.startsWith(statusLine + "\r\n"), answer.constData());
    if (!contentType.isEmpty())
        QVERIFY2(answer.contains("\r\nContent-Type: " + contentType + "\r\n"), answer.constData());
    QVERIFY2(ServiceTree::bodyOf(answer).startsWith(bodyStart), answer.constData());
}

void tst_HttpDispatch::firstPostWhenServerPostIsUnknown()
{
    // serverPost names a post that does not exist, so the first one added has to answer. Both
    // posts would echo, and only the "p1:" prefix tells them apart.
    ServiceTree service;
    service.setServerAttributes(QStringLiteral("serverPost=\"nobody\""));
    service.addPost("p1", kEcho);
    service.addPost("p2", kEcho);
    QVERIFY2(service.serve(), qPrintable(service.output()));
    QCOMPARE(ServiceTree::bodyOf(service.get("/")), QByteArray("p1:/"));
    QCOMPARE(ServiceTree::bodyOf(service.get("/other/x")), QByteArray("p1:/other/x"));
}

void tst_HttpDispatch::notFoundWithoutPosts()
{
    ServiceTree service;
    QVERIFY2(service.serve(), qPrintable(service.output()));
    const QByteArray answer = service.get("/missing/x");
    QVERIFY2(answer.startsWith("HTTP/1.1 404 Error\r\n"), answer.constData());
    QCOMPARE(ServiceTree::bodyOf(answer), QString::fromUtf8("404 Not Found («не найдено»)\r\n").toUtf8());
    // The log names the path in full, which is checked separately because the answer's body does
    // not mention it.
    QVERIFY(service.waitFor(QStringLiteral("ресурс /missing/x не найден")));
}

// A post's init that lets the event loop run keeps the server from being
// initialised while requests already arrive.
void tst_HttpDispatch::busyWhileStarting()
{
    ServiceTree service;
    service.addPost("p1", kEcho);
    // The script holds the start open until the test writes temp/go. The 20-second bound ends the
    // loop even if the test fails before that, and processEvents lets requests in meanwhile.
    service.install().writeFile("stuff/p1/init.js",
                                "var until = Date.now() + 20000;\n"
                                "while (!server.existFile('../temp/go') && Date.now() < until) post.processEvents(20);\n");
    // Called so as not to wait for readiness, which cannot come before the go file exists;
    // waitReady() does that further down, once the file is written.
    QVERIFY(service.serve({}, false));
    const QByteArray answer = service.get("/p1/x");
    QVERIFY2(answer.startsWith("HTTP/1.1 503 Error\r\n"), answer.constData());
    QCOMPARE(ServiceTree::bodyOf(answer), QString::fromUtf8("503 Service Unavailable («сервис недоступен»)\r\n").toUtf8());
    QVERIFY(service.install().writeFile("temp/go", "1"));
    QVERIFY2(service.waitReady(), qPrintable(service.output()));
    QCOMPARE(ServiceTree::bodyOf(service.get("/p1/x")), QByteArray("p1:/x"));
}

void tst_HttpDispatch::basicAuthentication()
{
    ServiceTree service;
    service.setServerChildren(QStringLiteral("<auth baseAuthUserName=\"user\" baseAuthUserPass=\"secret\"/>"));
    service.addPost("p1", kEcho);
    service.install().writeFile("stat/favicon.png", QByteArray(kFavicon, sizeof kFavicon - 1));
    QVERIFY2(service.serve(), qPrintable(service.output()));

    const QByteArray challenge = service.get("/p1/x");
    QVERIFY2(challenge.startsWith("HTTP/1.1 401 \r\n"), challenge.constData());
    QVERIFY(challenge.contains("\r\nWWW-Authenticate: Basic realm=\"Vorn v.2 Authenticating\"\r\n"));

    // The favicon is served without credentials, although the same service has just refused a post
    // request without them.
    QVERIFY(service.get("/favicon.ico").startsWith("HTTP/1.1 200 OK\r\n"));

    // The extra header is passed as raw text and so carries its own line break.
    const QByteArray right = service.get("/p1/x", "Authorization: Basic " + QByteArray("user:secret").toBase64() + "\r\n");
    QCOMPARE(ServiceTree::bodyOf(right), QByteArray("p1:/x"));

    QElapsedTimer clock;
    clock.start();
    const QByteArray wrong = service.get("/p1/x", "Authorization: Basic " + QByteArray("user:guess").toBase64() + "\r\n");
    QVERIFY2(wrong.startsWith("HTTP/1.1 401 \r\n"), wrong.constData());
    // The refusal of a wrong password is held back on purpose.
    QVERIFY(clock.elapsed() >= 1900);
    QVERIFY(service.waitFor(QStringLiteral("провал авторизации для 127.0.0.1")));
}

// A restart reads the configuration again: the static files then come from
// the folder it names now.
void tst_HttpDispatch::staticFolderFollowsARestart()
{
    ServiceTree service;
    service.addPost("p", QStringLiteral("function ans(http) { http.respPlainText('restarting'); server.reset(); }\n"));
    service.setServerChildren(QStringLiteral("<folders stat=\"../statA/\"/>"));
    ScratchInstall& tree = service.install();
    QVERIFY(tree.writeFile("statA/a.txt", "from A"));
    QVERIFY(tree.writeFile("statB/a.txt", "from B"));
    QVERIFY2(service.serve(), qPrintable(service.output()));
    QCOMPARE(ServiceTree::bodyOf(service.get("/a.txt")), QByteArray("from A"));

    // Replaces the folder for the configuration written next, while the service is still running
    // with statA. The new file has to be in place before the request below, whose handler triggers
    // the restart that reads it.
    service.setServerChildren(QStringLiteral("<folders stat=\"../statB/\"/>"));
    QVERIFY(service.writeConfig({ServiceTree::postElement("p", QStringLiteral("cmd=\"cmd.js\""))}));
    QCOMPARE(ServiceTree::bodyOf(service.get("/p/")), QByteArray("restarting"));
    // The first start has already logged one ready line, so waiting for a single one would return
    // at once. The pattern asks for two, (?s) lets the dot run across the lines between them, and
    // escape() keeps the line's own characters literal.
    const QString twice = QStringLiteral("(?s)%1.*%1").arg(QRegularExpression::escape(ServiceTree::serverReadyLine()));
    QVERIFY2(service.waitFor(twice), qPrintable(service.output()));
    QCOMPARE(ServiceTree::bodyOf(service.get("/a.txt")), QByteArray("from B"));
}

QTEST_MAIN(tst_HttpDispatch)
#include "tst_httpdispatch.moc"
