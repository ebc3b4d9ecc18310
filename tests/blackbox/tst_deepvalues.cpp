#include <QtTest>

#include "servicetree.h"

// Values nested far deeper than the host's stack would take on their way
// into host calls: a JSON request body two million levels deep (4 MB, within
// the body limit) and values a script builds itself. The host refuses them
// and keeps serving its other post.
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

private:
    QByteArray post(const QByteArray& target, const QByteArray& body);
    void plainPostAnswers();

    ServiceTree* m_service = nullptr;
};

namespace {

constexpr int kBodyLevels = 2000000;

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

QByteArray nestedJson(int levels)
{
    return QByteArray(levels, '[') + QByteArray(levels, ']');
}

int statusOf(const QByteArray& answer)
{
    return answer.mid(9, 3).toInt();
}

} // namespace

void tst_DeepValues::initTestCase()
{
    m_service = new ServiceTree;
    QVERIFY(m_service->isReady());
    m_service->addPost(QStringLiteral("deep"), QLatin1String(kCmd));
    m_service->addPost(QStringLiteral("plain"), QLatin1String(kPlain));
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
    const QByteArray answer = post(target, nestedJson(kBodyLevels));
    QVERIFY2(statusOf(answer) == 400, answer.left(200).constData());
    QVERIFY(ServiceTree::bodyOf(answer).contains("JSON вложен глубже 256 уровней"));
    plainPostAnswers();
}

void tst_DeepValues::bodyWithinTheLimitIsTaken()
{
    const QByteArray answer = post("/deep/cookie", nestedJson(256));
    QCOMPARE(statusOf(answer), 200);
    QCOMPARE(ServiceTree::bodyOf(answer), QByteArray("taken"));
}

void tst_DeepValues::deepScriptValuesAreRefused_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("body");
    const QByteArray refusal = "RangeError: значение вложено глубже 256 уровней";
    QTest::newRow("server.setCookie") << QByteArray("/deep/cookie?levels=100000") << refusal;
    QTest::newRow("post.stringify") << QByteArray("/deep/post?levels=100000") << refusal;
    QTest::newRow("jsext.stringify") << QByteArray("/deep/jsext?levels=100000") << refusal;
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
    QCOMPARE(ServiceTree::bodyOf(answer), QByteArray("100000 RangeError"));
    plainPostAnswers();
}

QTEST_GUILESS_MAIN(tst_DeepValues)
#include "tst_deepvalues.moc"
