/*
 * Sends values nested up to two million levels deep to one running service and checks what the
 * host calls answer. The service starts once with three posts: deep runs kCmd, which picks a host
 * call by path, natives evaluates the code posted to it, and plain answers a fixed text. A data
 * row gives a target or a piece of script and the answer expected; after comparing, the test
 * usually asks plain, to show the host outlived the value. Rows share the service, so what one
 * leaves in a post's engine, such as a plug-in's tag, is still there for the next.
 */
#include <QtTest>

#include "servicetree.h"

// Values nested far deeper than the host's stack would take on their way
// into host calls: a JSON request body two million levels deep (4 MB, within
// the body limit) and values a script builds itself, handed to the host's
// own objects, its natives and the plug-ins. The host refuses them, or looks
// only at their type, and keeps serving its other post.
class tst_DeepValues : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void deepBodyIsRefused_data();
    void deepBodyIsRefused();
    void bodyWithinTheLimitIsTaken();
    void deepScriptValuesAreRefused_data();
    void deepScriptValuesAreRefused();
    void threadCopiesADeepValue();
    void nativesTakeDeepValues_data();
    void nativesTakeDeepValues();

private:
    QByteArray post(const QByteArray& target, const QByteArray& body);
    // A failed QCOMPARE in here returns from this helper alone and not from its caller, so the
    // tests call it as their last step.
    void plainPostAnswers();

    ServiceTree* m_service = nullptr;
};

namespace {

// As nestedJson() builds it, this is 2,000,000 opening and 2,000,000 closing brackets, 4,000,000
// bytes.
constexpr int kBodyLevels = 2000000;

// worker stays a global of the post's engine, where the thread branch of kCmd finds it on later
// requests.
const char kInit[] = "var worker = new Thread('stuff@deep/worker.js');\npost.log('i', 'up');\n";

// The depth the worker walks down to, and what jsext makes of the value
// in the worker's own engine.
const char kWorker[] =
    "function look(a) {\n"
    "    var d = 0, x = a;\n"
    "    while (x !== null && typeof x === 'object') { x = x[0]; ++d; }\n"
    "    var t;\n"
    "    try { jsext.stringify(a); t = 'taken'; } catch (e) { t = e.name; }\n"
    "    return d + ' ' + t;\n"
    "}\n";

// The request names the call; ?levels=N builds the value in the script,
// else it is the parsed body. A refusal the script catches is answered
// with its text.
const char kCmd[] =
    "function built(n) { var v = 1; for (var i = 0; i < n; ++i) v = [v]; return v; }\n"
    "var seq = 0;\n"
    "function ans(http) {\n"
    "    var what = http.pathFirst, levels = http.argByKey('levels');\n"
    "    var v = levels ? built(+levels) : http.postBodyObj();\n"
    "    if (what === 'thread') {\n"
    "        var name = 'deep' + (++seq);\n"
    "        worker.eval('look', [v], function (result, second, third) {\n"
    "            var info = third || second, c = post.removeDelayConnection(name);\n"
    "            if (c) c.respPlainText(info.error === 0 ? result : 'error ' + info.error);\n"
    "        });\n"
    "        post.moveConnectionToDelay(name);\n"
    "        return;\n"
    "    }\n"
    "    try {\n"
    "        if (what === 'cookie') server.setCookie('k', v);\n"
    "        else if (what === 'post') post.stringify(v);\n"
    "        else if (what === 'jsext') jsext.stringify(v);\n"
    "        else if (what === 'console') console.log(v);\n"
    "        else if (what === 'bytes') new ByteArray(v);\n"
    "        http.respPlainText('taken');\n"
    "    } catch (e) {\n"
    "        if (!(e instanceof RangeError)) throw e;\n"
    "        http.respPlainText(e.name + ': ' + e.message);\n"
    "    }\n"
    "}\n";

const char kPlain[] = "function ans(http) { http.respPlainText('plain'); }\n";

// The natives post evaluates the request body and answers what it gave or
// threw; the QML engine evaluates deep.js.
const char kNativesInit[] =
    "['QUrl', 'QHostAddress', 'QDir', 'QFileInfo'].forEach(function (n) { post.install(n); });\n"
    "var plugins = {};\n"
    "['PluginSQL', 'PluginProcess', 'PluginAdvantech', 'PluginJV8', 'PluginPHP', 'PluginNetwork'].forEach(function (n) {\n"
    "    plugins[n] = post.loadPlugin(n);\n"
    "});\n"
    "post.log('i', 'up');\n";
// The eval is a direct call inside ans(), so the rows' code sees deep() and the global plugins,
// while its own var names last for one request only. The "ok " prefix tells a value from an
// error's text: new File().write(...) giving -1 is answered as "ok -1".
const char kNativesCmd[] =
    "function deep(n) { var v = 1; for (var i = 0; i < n; ++i) v = [v]; return v; }\n"
    "function ans(http) {\n"
    "    var answer;\n"
    "    try { answer = 'ok ' + String(eval(http.postBodyStr())); } catch (e) { answer = e.name + ': ' + e.message; }\n"
    "    http.respPlainText(answer);\n"
    "}\n";
// The file's result is the value of its last expression, so the function is called on the spot and
// its array is what evaluate('deep.js') yields.
const char kQmlDeep[] = "(function () { var v = 1; for (var i = 0; i < 100000; ++i) v = [v]; return v; })()\n";

// The innermost array is empty and counts as a level: nestedJson(3) is "[[[]]]". The levels=N
// values of kCmd differ, as they end in the number 1 inside N arrays.
QByteArray nestedJson(int levels)
{
    return QByteArray(levels, '[') + QByteArray(levels, ']');
}

int statusOf(const QByteArray& answer)
{
    // In "HTTP/1.1 200 OK" the code starts after the nine characters "HTTP/1.1 ". An empty or cut
    // answer gives 0, which equals no status the tests expect.
    return answer.mid(9, 3).toInt();
}

} // namespace

// Scripts and plug-in files are put in place before serve(), since init.js of natives loads the
// plug-ins and init.js of deep starts the worker from worker.js.
void tst_DeepValues::initTestCase()
{
    m_service = new ServiceTree;
    QVERIFY(m_service->isReady());
    m_service->addPost(QStringLiteral("deep"), QLatin1String(kCmd));
    m_service->addPost(QStringLiteral("plain"), QLatin1String(kPlain));
    m_service->addPost(QStringLiteral("natives"), QLatin1String(kNativesCmd));
    QVERIFY(m_service->writeScript(QStringLiteral("natives"), QStringLiteral("init.js"), QLatin1String(kNativesInit)));
    QVERIFY(m_service->writeScript(QStringLiteral("natives"), QStringLiteral("deep.js"), QLatin1String(kQmlDeep)));
    // These are the six plug-ins that kNativesInit loads by name; one added there has to be copied
    // here as well.
    QVERIFY(m_service->install().copyPlugins({QStringLiteral("libVornPluginSQL.so"),
                                              QStringLiteral("libVornPluginProcess.so"),
                                              QStringLiteral("libVornPluginAdvantech.so"),
                                              QStringLiteral("libVornPluginJV8.so"),
                                              QStringLiteral("libVornPluginPHP.so"),
                                              QStringLiteral("libVornPluginNetwork.so")}));
    QVERIFY(m_service->writeScript(QStringLiteral("deep"), QStringLiteral("init.js"), QLatin1String(kInit)));
    QVERIFY(m_service->writeScript(QStringLiteral("deep"), QStringLiteral("worker.js"), QLatin1String(kWorker)));
    QVERIFY2(m_service->serve(), qPrintable(m_service->output()));
}

void tst_DeepValues::cleanupTestCase()
{
    delete m_service;
}

QByteArray tst_DeepValues::post(const QByteArray& target, const QByteArray& body)
{
    // Content-Length counts the bytes of the body, not characters. The type says JSON even for the
    // code sent to natives, which reads its body as text with postBodyStr().
    return m_service->request("POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                              "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
}

void tst_DeepValues::plainPostAnswers()
{
    const QByteArray answer = m_service->get(QStringLiteral("/plain/"));
    QCOMPARE(statusOf(answer), 200);
    QCOMPARE(ServiceTree::bodyOf(answer), QByteArray("plain"));
}

void tst_DeepValues::deepBodyIsRefused_data()
{
    QTest::addColumn<QByteArray>("target");
    // The last part of the path is what kCmd compares with its call names. With no levels argument
    // the value comes from postBodyObj().
    QTest::newRow("server.setCookie") << QByteArray("/deep/cookie");
    QTest::newRow("post.stringify") << QByteArray("/deep/post");
    QTest::newRow("jsext.stringify") << QByteArray("/deep/jsext");
    QTest::newRow("console.log") << QByteArray("/deep/console");
    QTest::newRow("a Thread's eval") << QByteArray("/deep/thread");
}

// The body is refused before it is parsed; the script lets the error go by,
// so the client is told its request was bad.
void tst_DeepValues::deepBodyIsRefused()
{
    QFETCH(QByteArray, target);
    // postBodyObj() stands outside the try in kCmd, so its error leaves ans() before any of the
    // named calls is reached; that is why every row expects the same status and text.
    const QByteArray answer = post(target, nestedJson(kBodyLevels));
    QVERIFY2(statusOf(answer) == 400, answer.left(200).constData());
    QVERIFY(ServiceTree::bodyOf(answer).contains("JSON вложен глубже 256 уровней"));
    plainPostAnswers();
}

void tst_DeepValues::bodyWithinTheLimitIsTaken()
{
    // 256 nested arrays, 512 bytes, sit exactly on the limit and have to pass twice: once as the
    // parsed body and again as the value given to setCookie.
    const QByteArray answer = post("/deep/cookie", nestedJson(256));
    QCOMPARE(statusOf(answer), 200);
    QCOMPARE(ServiceTree::bodyOf(answer), QByteArray("taken"));
}

void tst_DeepValues::deepScriptValuesAreRefused_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("body");
    // kCmd builds this text from the name and message of the RangeError it catches, so a refusal
    // arrives with status 200. An error of another type is thrown on and cannot produce this
    // answer.
    const QByteArray refusal = "RangeError: значение вложено глубже 256 уровней";
    QTest::newRow("server.setCookie") << QByteArray("/deep/cookie?levels=100000") << refusal;
    QTest::newRow("post.stringify") << QByteArray("/deep/post?levels=100000") << refusal;
    QTest::newRow("jsext.stringify") << QByteArray("/deep/jsext?levels=100000") << refusal;
    // built(255) wraps the number 1 in 255 arrays; the number itself is counted as the 256th
    // level.
    QTest::newRow("256 levels are taken") << QByteArray("/deep/cookie?levels=255") << QByteArray("taken");
    // The console writes the refusal in place of the value.
    QTest::newRow("console.log") << QByteArray("/deep/console?levels=100000") << QByteArray("taken");
    QTest::newRow("new ByteArray") << QByteArray("/deep/bytes?levels=100000") << refusal;
}

void tst_DeepValues::deepScriptValuesAreRefused()
{
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, body);
    const QByteArray answer = m_service->get(QString::fromLatin1(target));
    QCOMPARE(statusOf(answer), 200);
    QCOMPARE(ServiceTree::bodyOf(answer), body);
    plainPostAnswers();
}

// Values are copied between engines without recursion; in the worker's
// engine the host calls refuse the copy as they refuse the original.
void tst_DeepValues::threadCopiesADeepValue()
{
    const QByteArray answer = m_service->get(QStringLiteral("/deep/thread?levels=100000"));
    QCOMPARE(statusOf(answer), 200);
    // look() steps into x[0] until it meets something that is not an object: 100000 arrays, then
    // the number 1, so d ends at 100000 and proves the copy arrived whole. The second word is the
    // name of the error jsext.stringify threw on that copy.
    QCOMPARE(ServiceTree::bodyOf(answer), QByteArray("100000 RangeError"));
    plainPostAnswers();
}

void tst_DeepValues::nativesTakeDeepValues_data()
{
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QByteArray>("answer");
    const QByteArray refusal = "RangeError: значение вложено глубже 256 уровней";
    // The ByteArray methods report the same text as a TypeError, whereas the ByteArray constructor
    // in the rows above throws a RangeError.
    const QByteArray noBytes = "TypeError: значение вложено глубже 256 уровней";
    // Rows with this answer compare the deep list with the flat [1] instead of fixing a result:
    // both must be treated alike, whatever that gives.
    const QByteArray asAList = "ok true";
    QTest::newRow("new QHostAddress") << QByteArray("new QHostAddress(deep(100000))") << refusal;
    QTest::newRow("new QFileInfo")
        << QByteArray("String(new QFileInfo(deep(100000))) == String(new QFileInfo([1]))") << asAList;
    QTest::newRow("QFileInfo's changeDir")
        << QByteArray("var f = new QFileInfo('.'); String(f.changeDir(deep(100000))) == String(f.changeDir([1]))")
        << asAList;
    QTest::newRow("QDir's exists") << QByteArray("new QDir('.').exists(deep(100000)) === new QDir('.').exists([1])")
                                   << asAList;
    // Here nothing is thrown: the assignment passes and the url reads back empty.
    QTest::newRow("HttpRequester's url")
        << QByteArray("var h = new HttpRequester(); h.url = deep(100000); String(h.url)") << QByteArray("ok Url('')");
    QTest::newRow("a File's name") << QByteArray("new File().open(deep(100000))")
                                   << QByteArray("SyntaxError: тип данных 'QVariantList' (9) не поддерживается");
    QTest::newRow("File's write") << QByteArray("new File().write(deep(100000))") << QByteArray("ok -1");
    QTest::newRow("post.evalString") << QByteArray("post.evalString(deep(100000))")
                                     << QByteArray("SyntaxError: evalString(program): ожидается строка");
    // The deep value is an element of the separator list, so the check has to reach into the
    // list's items and not stop at the argument itself.
    QTest::newRow("ByteArray's split") << QByteArray("new ByteArray('a,b').split([deep(100000)])") << noBytes;
    QTest::newRow("ByteArray's append") << QByteArray("new ByteArray('a').append(deep(100000))") << noBytes;
    QTest::newRow("ByteArray's concat") << QByteArray("new ByteArray('a').concat(deep(100000))") << noBytes;
    // The first call hands over the callback, the second logs in through it; an answer nested this
    // deep counts as a refused login, not as an error.
    QTest::newRow("the login callback's answer")
        << QByteArray("server.authSystem(function () { return deep(100000); }); server.authSystem('u', 'p')")
        << QByteArray("ok false");
    QTest::newRow("the SQL tag") << QByteArray("plugins.PluginSQL.tag = deep(100000)") << refusal;
    QTest::newRow("a connection's tag") << QByteArray("new VORN_SQL().tag = deep(100000)") << refusal;
    // The inner catch swallows the refusal so that the last expression can read the tag back; a
    // setter that cleared the tag before checking would fail this row.
    QTest::newRow("a refused tag keeps the last")
        << QByteArray("plugins.PluginSQL.tag = 'kept'; try { plugins.PluginSQL.tag = deep(100000); } catch (e) {} plugins.PluginSQL.tag")
        << QByteArray("ok kept");
    // The code ends in 'taken' because an assignment's value is the array itself, and String() of
    // 255 arrays around 1 would answer just "1".
    QTest::newRow("255 levels in a tag") << QByteArray("plugins.PluginSQL.tag = deep(255); 'taken'") << QByteArray("ok taken");
    QTest::newRow("the Process tag") << QByteArray("plugins.PluginProcess.tag = deep(100000)") << refusal;
    QTest::newRow("the Advantech tag") << QByteArray("plugins.PluginAdvantech.tag = deep(100000)") << refusal;
    QTest::newRow("the JV8 tag") << QByteArray("plugins.PluginJV8.tag = deep(100000)") << refusal;
    QTest::newRow("JV8's importPathList") << QByteArray("new Jv8().importPathList = deep(100000)") << refusal;
    QTest::newRow("JV8's pluginPathList") << QByteArray("new Jv8().pluginPathList = deep(100000)") << refusal;
    QTest::newRow("JV8's setInitialProperties")
        << QByteArray("new Jv8().setInitialProperties({a: deep(100000)})") << refusal;
    QTest::newRow("JV8's load") << QByteArray("new Jv8().load(deep(100000))") << QByteArray("ok undefined");
    QTest::newRow("new QJSValue") << QByteArray("new Jv8(); new QJSValue(deep(100000))") << refusal;
    // The opposite direction: the value is born in the QML engine and is refused on its way out
    // through toVariant().
    QTest::newRow("a deep QJSValue's toVariant") << QByteArray("new Jv8().evaluate('deep.js').toVariant()")
                                                 << refusal;
    QTest::newRow("a WebSocket client's url") << QByteArray("new VORNWebSocketClient().url = deep(100000)") << refusal;
    QTest::newRow("a refused url keeps the last")
        << QByteArray("var w = new VORNWebSocketClient(); w.url = 'ws://a.test:1/'; try { w.url = deep(100000); } catch (e) {} String(w.url)")
        << QByteArray("ok Url('ws://a.test:1/')");
    QTest::newRow("a TCP server's tcpVer") << QByteArray("new VORNTcpServer().tcpVer = deep(100000)") << refusal;
    // An ordinary value through the same setter: the text 'v6' is accepted and reads back as the
    // number 6.
    QTest::newRow("tcpVer as a text") << QByteArray("var s = new VORNTcpServer(); s.tcpVer = 'v6'; s.tcpVer")
                                      << QByteArray("ok 6");
    QTest::newRow("PHP's run") << QByteArray("plugins.PluginPHP.run('x.php', deep(100000), deep(100000))")
                               << QByteArray("ok false");
}

void tst_DeepValues::nativesTakeDeepValues()
{
    QFETCH(QByteArray, code);
    QFETCH(QByteArray, answer);
    // kNativesCmd catches what the code throws and answers with its text, so status 200 is
    // expected for refusals too.
    const QByteArray reply = post("/natives/", code);
    QVERIFY2(statusOf(reply) == 200, reply.left(200).constData());
    QCOMPARE(ServiceTree::bodyOf(reply), answer);
    plainPostAnswers();
}

QTEST_GUILESS_MAIN(tst_DeepValues)
#include "tst_deepvalues.moc"
