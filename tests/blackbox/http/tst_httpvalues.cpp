#include <QtTest>

#include "rawhttpclient.h"
#include "servicetree.h"

// The members of `http` that take a script's value as it is and convert it
// themselves: a value nested far deeper than the host's stack takes on its
// way into a variant is refused before it is converted, the member keeps
// what it held, and the host serves its other post on.
class tst_HttpValues : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void deepValuesAreRefused_data();
    void deepValuesAreRefused();
    void valuesAreKeptAsCopies();

private:
    void plainPostAnswers();

    ServiceTree* m_service = nullptr;
};

namespace {

// The request names the member and how deep the value nests; the answer
// says what became of the call and what the member holds afterwards (an
// answer method that refused has answered nothing).
const char kCmd[] =
    "function built(n) { var v = 1; for (var i = 0; i < n; ++i) v = (i % 2) ? [v] : {a: v}; return v; }\n"
    "var members = {\n"
    "    setBody: function (http, v) { http.setBody(v); },\n"
    "    setHeader: function (http, v) { return http.setHeader(v); },\n"
    "    respFull: function (http, v) { return http.respFull(v); },\n"
    "    respFile: function (http, v) { return http.respFile('stat@none.txt', v); },\n"
    "    respFileRaw: function (http, v) { return http.respFileRaw('/none.txt', true, v); },\n"
    "    tag: function (http, v) { http.tag = v; },\n"
    "    cookieObj: function (http, v) { http.cookieObj = v; },\n"
    "    bodyArr: function (http, v) { http.bodyArr = v; }\n"
    "};\n"
    "function held(http) {\n"
    "    return [http.bodySize, JSON.stringify(http.tag).length, JSON.stringify(http.cookieObj).length,\n"
    "            http.isFinished].join(' ');\n"
    "}\n"
    "function ans(http) {\n"
    "    http.setBody('kept');\n"
    "    http.tag = 'kept';\n"
    "    http.cookieObj = 'kept';\n"
    "    var outcome;\n"
    "    try {\n"
    "        members[http.pathFirst](http, built(+http.argByKey('levels')));\n"
    "        outcome = 'taken';\n"
    "    } catch (e) {\n"
    "        outcome = e.name + ': ' + e.message;\n"
    "    }\n"
    "    if (!http.isFinished) http.respPlainText(outcome + ' | ' + held(http));\n"
    "}\n";

const char kCopies[] =
    "function ans(http) {\n"
    "    if (http.pathFirst === 'set') {\n"
    "        var o = {list: [1, {n: 'x'}]};\n"
    "        http.tag = o;\n"
    "        http.cookieObj = [o];\n"
    "        o.list.push(3);\n"
    "        http.tag.list.push(4);\n"
    "    }\n"
    "    http.respPlainText(JSON.stringify([http.tag, http.cookieObj]));\n"
    "}\n";

const char kPlain[] = "function ans(http) { http.respPlainText('plain'); }\n";

} // namespace

void tst_HttpValues::initTestCase()
{
    m_service = new ServiceTree;
    QVERIFY(m_service->isReady());
    m_service->addPost(QStringLiteral("deep"), QLatin1String(kCmd));
    m_service->addPost(QStringLiteral("copies"), QLatin1String(kCopies));
    m_service->addPost(QStringLiteral("plain"), QLatin1String(kPlain));
    QVERIFY2(m_service->serve(), qPrintable(m_service->output()));
}

void tst_HttpValues::cleanupTestCase()
{
    delete m_service;
}

void tst_HttpValues::plainPostAnswers()
{
    QCOMPARE(ServiceTree::bodyOf(m_service->get(QStringLiteral("/plain/"))), QByteArray("plain"));
}

void tst_HttpValues::deepValuesAreRefused_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<int>("levels");
    QTest::addColumn<QByteArray>("answer");
    // The body's size, the lengths of the tag's and the cookie object's
    // JSON ("kept": 4, 6, 6), and whether an answer went out.
    const QByteArray refused = "RangeError: значение вложено глубже 256 уровней | 4 6 6 false";
    const char* const members[] = {"setBody", "setHeader", "respFull", "respFile", "respFileRaw",
                                   "tag", "cookieObj", "bodyArr"};
    for (const char* member : members)
        QTest::addRow("%s, 100000 levels", member) << QString::fromLatin1(member) << 100000 << refused;
    QTest::newRow("setBody, 257 levels") << QStringLiteral("setBody") << 257 << refused;
    // 128 objects and 128 arrays around 1: 1 + 128 * 6 + 128 * 2 characters.
    QTest::newRow("tag, 256 levels") << QStringLiteral("tag") << 256 << QByteArray("taken | 4 1025 6 false");
    QTest::newRow("cookieObj, 256 levels") << QStringLiteral("cookieObj") << 256 << QByteArray("taken | 4 6 1025 false");
}

void tst_HttpValues::deepValuesAreRefused()
{
    QFETCH(QString, member);
    QFETCH(int, levels);
    const QByteArray answer = m_service->get(QStringLiteral("/deep/%1?levels=%2").arg(member).arg(levels));
    QVERIFY2(answer.startsWith("HTTP/1.1 200 OK"), answer.left(300).constData());
    QTEST(ServiceTree::bodyOf(answer), "answer");
    plainPostAnswers();
}

// What a script assigns is copied as it stands, kept across the requests
// of a connection, and read back as a fresh copy each time.
void tst_HttpValues::valuesAreKeptAsCopies()
{
    RawHttpClient client(m_service->httpPort());
    const QByteArray copies = "[{\"list\":[1,{\"n\":\"x\"}]},[{\"list\":[1,{\"n\":\"x\"}]}]]";
    client.send("GET /copies/set HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QCOMPARE(ServiceTree::bodyOf(client.nextAnswer()), copies);
    client.send("GET /copies/get HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QCOMPARE(ServiceTree::bodyOf(client.nextAnswer()), copies);
}

QTEST_GUILESS_MAIN(tst_HttpValues)
#include "tst_httpvalues.moc"
