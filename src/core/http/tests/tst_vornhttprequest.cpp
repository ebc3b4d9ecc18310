#include <QtTest>

#include "httphoststandin.h"
#include "rawhttpclient.h"
#include "vornhttpresponse.h"
#include "vornversion.h"

// The request side of the connection over loopback: request line, head,
// query, bodies and the accessors a script reads.
class tst_VornHttpRequest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void requestLine_data();
    void requestLine();
    void queryArguments_data();
    void queryArguments();
    void argumentFallBacks();
    void pathAccessors();
    void headers();
    void hostCompletesUrl();
    void authorization_data();
    void authorization();
    void cookies();
    void origin();
    void urlEncodedBodyFirstLineOnly();
    void multipartFragment();
    void multipartWithoutClosingLineLosesPart();
    void multipartFileNameWithColon();
    void jsonBody();
    void jsonBodyWithoutPost();
    void emptyPlainBody();
    void bodyInSeveralSegments();
    void bodyFileRemovedAfterAnswer();
    void refusedPostHead_data();
    void refusedPostHead();
    void titleCase_data();
    void titleCase();
    void browsers_data();
    void browsers();
    void httpDateIsUtc();
    void cgiEnvironment();
    void connectionsAreNumbered();

private:
    QByteArray get(const QByteArray& target, const QByteArray& headers,
                   const std::function<void(VornHttpConnection*)>& check);
    QByteArray post(const QByteArray& target, const QByteArray& type, const QByteArray& body,
                    const std::function<void(VornHttpConnection*)>& check);

    HttpHostStandIn* m_host = nullptr;
};

namespace {

// Lists the arguments as key=value in their numbered order, so that duplicates and their positions
// show in the comparison.
QStringList argPairs(VornHttpConnection* c, bool post)
{
    QStringList pairs;
    const int count = post ? c->argCntPost() : c->argCnt();
    for (int i = 0; i < count; ++i)
        pairs << (post ? c->argKeyByNumPost(i) + "=" + c->argByNumPost(i) : c->argKeyByNum(i) + "=" + c->argByNum(i));
    return pairs;
}

}  // namespace

// QtTest calls this before each data row as well, so every row starts with a new host, default
// settings and no earlier connections.
void tst_VornHttpRequest::init()
{
    m_host = new HttpHostStandIn;
    QVERIFY(m_host->addListener());
}

void tst_VornHttpRequest::cleanup()
{
    delete m_host;
}

// The headers argument must end each of its lines with a line break, because the break added
// behind it is the empty line that closes the head. The check runs before the answer is sent,
// while the request is still the connection's current one.
QByteArray tst_VornHttpRequest::get(const QByteArray& target, const QByteArray& headers,
                                    const std::function<void(VornHttpConnection*)>& check)
{
    return m_host->exchange("GET " + target + " HTTP/1.1\r\nHost: h\r\n" + headers + "\r\n", [check](VornHttpConnection* c) {
        check(c);
        c->respPlainText(QStringLiteral("ok"));
    });
}

// Content-Length is counted from the body, so a body may hold line breaks or be empty and is still
// framed exactly.
QByteArray tst_VornHttpRequest::post(const QByteArray& target, const QByteArray& type, const QByteArray& body,
                                     const std::function<void(VornHttpConnection*)>& check)
{
    const QByteArray head = "POST " + target + " HTTP/1.1\r\nHost: h\r\nContent-Type: " + type
                            + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    return m_host->exchange(head + body, [check](VornHttpConnection* c) {
        check(c);
        c->respPlainText(QStringLiteral("ok"));
    });
}

void tst_VornHttpRequest::requestLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("method");
    QTest::addColumn<uint>("methodType");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("pathInfo");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("fileSuff");
    QTest::addColumn<QString>("pathUrl");
    QTest::addColumn<QStringList>("elements");
    QTest::addColumn<QString>("httpVer");

    // The method type is 1 for "get" just as for "GET" below, while method() keeps the spelling
    // that was sent.
    QTest::newRow("method as sent") << QByteArray("get /a/b.txt HTTP/1.1") << "get" << 1u << "/a/b.txt" << "/a/"
                                    << "b.txt" << "txt" << "/a/b.txt" << QStringList{"a", "b.txt"} << "HTTP/1.1";
    // With a slash at the end the whole path is the directory part and the file is empty; the
    // slash adds no empty third element.
    QTest::newRow("trailing slash") << QByteArray("GET /a/b/ HTTP/1.1") << "GET" << 1u << "/a/b/" << "/a/b/" << ""
                                    << "" << "/a/b/" << QStringList{"a", "b"} << "HTTP/1.1";
    QTest::newRow("root") << QByteArray("GET / HTTP/1.1") << "GET" << 1u << "/" << "/" << "" << "" << "/"
                          << QStringList() << "HTTP/1.1";
    // The doubled slash is gone from the path and from the elements, but headerFirstStr() still
    // returns the line with both.
    QTest::newRow("repeated slashes collapse") << QByteArray("GET /a//b.txt HTTP/1.0") << "GET" << 1u << "/a/b.txt"
                                               << "/a/" << "b.txt" << "txt" << "/a/b.txt" << QStringList{"a", "b.txt"}
                                               << "HTTP/1.0";
    // Percent codes are decoded as UTF-8 before the path is split, so the elements and the
    // directory part hold the readable text.
    QTest::newRow("decoded path") << QByteArray("GET /%D0%BF%D1%83%D1%82%D1%8C/x HTTP/1.1") << "GET" << 1u
                                  << QString::fromUtf8("/путь/x") << QString::fromUtf8("/путь/") << "x" << ""
                                  << QString::fromUtf8("/путь/x") << QStringList{QString::fromUtf8("путь"), "x"}
                                  << "HTTP/1.1";
}

void tst_VornHttpRequest::requestLine()
{
    QFETCH(QByteArray, line);
    // Values are carried out of the callback because a failing QCOMPARE returns from the function
    // it stands in: inside the lambda it would skip the answer and leave the test itself running.
    QVariantMap seen;
    const QByteArray answer = m_host->exchange(line + "\r\nHost: h\r\n\r\n", [&seen](VornHttpConnection* c) {
        seen = {{"method", c->method()},     {"methodType", c->methodType()}, {"path", c->path()},
                {"pathInfo", c->pathInfo()}, {"file", c->file()},             {"fileSuff", c->fileSuff()},
                {"pathUrl", c->pathUrl()},   {"httpVer", c->httpVer()},       {"first", c->headerFirstStr()}};
        QStringList elements;
        for (int i = 0; i < c->pathCnt(); ++i)
            elements << c->pathByNum(i);
        seen.insert("elements", elements);
        c->respPlainText(QStringLiteral("ok"));
    });
    // The status line says HTTP/1.1 for the row that asks with HTTP/1.0 too.
    QVERIFY(answer.startsWith("HTTP/1.1 200 OK\r\n"));
    QTEST(seen.value("method").toString(), "method");
    QTEST(seen.value("methodType").toUInt(), "methodType");
    QTEST(seen.value("path").toString(), "path");
    QTEST(seen.value("pathInfo").toString(), "pathInfo");
    QTEST(seen.value("file").toString(), "file");
    QTEST(seen.value("fileSuff").toString(), "fileSuff");
    QTEST(seen.value("pathUrl").toString(), "pathUrl");
    QTEST(seen.value("elements").toStringList(), "elements");
    QTEST(seen.value("httpVer").toString(), "httpVer");
    // Compared with the line as sent, so neither decoding nor slash collapsing may touch the
    // stored first line.
    QCOMPARE(seen.value("first").toString(), QString::fromUtf8(line));
}

void tst_VornHttpRequest::queryArguments_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QStringList>("pairs");
    QTest::addColumn<QString>("queryString");
    // The second a does not replace the first. The query string comes back decoded, with %41
    // turned into A.
    QTest::newRow("order and duplicates") << QByteArray("/x?a=1&b=%41&a=2") << QStringList{"a=1", "b=A", "a=2"}
                                          << "a=1&b=A&a=2";
    // A plus is not read as a space here; a space has to be sent as %20, as in the next row.
    QTest::newRow("plus stays plus") << QByteArray("/x?p=a+b") << QStringList{"p=a+b"} << "p=a+b";
    QTest::newRow("decoded values") << QByteArray("/x?a=1&b=x%20y") << QStringList{"a=1", "b=x y"} << "a=1&b=x y";
    QTest::newRow("utf-8 value") << QByteArray("/x?n=%D0%B4%D0%B0") << QStringList{QString::fromUtf8("n=да")}
                                 << QString::fromUtf8("n=да");
    QTest::newRow("no query") << QByteArray("/x") << QStringList() << "";
}

void tst_VornHttpRequest::queryArguments()
{
    QFETCH(QByteArray, target);
    QStringList pairs;
    QString queryString;
    get(target, "", [&](VornHttpConnection* c) {
        pairs = argPairs(c, false);
        queryString = c->httpArgsQueryString();
    });
    QTEST(pairs, "pairs");
    QTEST(queryString, "queryString");
}

void tst_VornHttpRequest::argumentFallBacks()
{
    QVariantMap seen;
    // The query holds a and A as two separate keys, and the body adds b and c, so each lookup
    // below shows which of the two sets it reads and whether case matters.
    post("/p?a=1&A=2", "application/x-www-form-urlencoded", "b=3&c=4", [&seen](VornHttpConnection* c) {
        seen = {{"a", c->argByKey("a")},           {"b", c->argByKey("b")},
                {"existB", c->argExist("b")},      {"existPostB", c->argExistPost("B")},
                {"equalA1", c->argEqual("A", "1")}, {"equalA2", c->argEqual("A", "2")},
                {"argCnt", c->argCnt()},           {"argCntPost", c->argCntPost()},
                {"num3", c->argByNum(3)},          {"numNeg", c->argByNum(-1)},
                {"first", c->argFirst()},          {"lastPost", c->argLastPost()},
                {"keyLast", c->argKeyLast()},      {"bytes", c->argByKeyByteArr("c")},
                {"missing", c->argByKey("zz")}};
    });
    QCOMPARE(seen.value("a").toString(), QString("1"));
    // The query has no b, so argByKey() goes on to the POST arguments. argExist() does not, which
    // is why the next line expects false.
    QCOMPARE(seen.value("b").toString(), QString("3"));
    QCOMPARE(seen.value("existB").toBool(), false);
    // Asked for as "B" and sent as "b": this POST lookup ignores case, unlike argEqual() below,
    // which keeps a and A apart.
    QCOMPARE(seen.value("existPostB").toBool(), true);
    QCOMPARE(seen.value("equalA1").toBool(), false);
    QCOMPARE(seen.value("equalA2").toBool(), true);
    QCOMPARE(seen.value("argCnt").toInt(), 2);
    QCOMPARE(seen.value("argCntPost").toInt(), 2);
    // Both sets hold two arguments, positions 0 and 1, so position 3 is past the end of either and
    // gives an empty string, as a negative one does.
    QCOMPARE(seen.value("num3").toString(), QString(""));
    QCOMPARE(seen.value("numNeg").toString(), QString(""));
    QCOMPARE(seen.value("first").toString(), QString("1"));
    QCOMPARE(seen.value("lastPost").toString(), QString("4"));
    QCOMPARE(seen.value("keyLast").toString(), QString("A"));
    QCOMPARE(seen.value("bytes").toByteArray(), QByteArray("4"));
    QCOMPARE(seen.value("missing").toString(), QString(""));

    // A position past the query arguments is read from the POST arguments.
    QString second;
    post("/p?q=1", "application/x-www-form-urlencoded", "b=3&c=4",
         [&second](VornHttpConnection* c) { second = c->argByNum(1); });
    // The position is not shifted by the number of query arguments: with one of those, position 1
    // reads POST argument 1, which is c=4, and not b=3.
    QCOMPARE(second, QString("4"));
}

void tst_VornHttpRequest::pathAccessors()
{
    QVariantMap seen;
    get("/a/b/c", "", [&seen](VornHttpConnection* c) {
        seen = {{"byNum5", c->pathByNum(5)}, {"from1", c->pathFromNum(1)}, {"toUp", c->pathToUp()},
                {"first", c->pathFirst()},   {"last", c->pathLast()},      {"dir", c->pathDir()},
                {"from9", c->pathFromNum(9)}};
    });
    // Checked with isNull() because QCOMPARE treats a null and an empty QString as equal, and an
    // element that does not exist must be null.
    QVERIFY(seen.value("byNum5").toString().isNull());
    // Elements are numbered from 0, so starting at 1 leaves out "a" and joins the rest with a
    // leading slash.
    QCOMPARE(seen.value("from1").toString(), QString("/b/c"));
    QCOMPARE(seen.value("toUp").toString(), QString("/a/b"));
    QCOMPARE(seen.value("first").toString(), QString("a"));
    QCOMPARE(seen.value("last").toString(), QString("c"));
    // The first and the last element are both left out, which leaves just b between its slashes.
    QCOMPARE(seen.value("dir").toString(), QString("/b/"));
    QCOMPARE(seen.value("from9").toString(), QString(""));
}

void tst_VornHttpRequest::headers()
{
    QVariantMap seen;
    get("/", "content-TYPE: text/x\r\nX-Token:  t1  \r\nX-Token: t2\r\n", [&seen](VornHttpConnection* c) {
        seen = {{"lower", c->headerByKey("content-type")}, {"upper", c->headerByKey("CONTENT-TYPE")},
                {"exist", c->headerExist("x-token")},      {"token", c->headerByKey("X-TOKEN")},
                {"count", c->headerCnt()},                 {"key0", c->headerKeyByNum(0)},
                {"value0", c->headerByNum(0)},             {"missing", c->headerByKey("Nope")}};
    });
    QCOMPARE(seen.value("lower").toString(), QString("text/x"));
    QCOMPARE(seen.value("upper").toString(), QString("text/x"));
    QCOMPARE(seen.value("exist").toBool(), true);
    // Both X-Token lines share one entry; the later value wins, without the blanks that surrounded
    // the first.
    QCOMPARE(seen.value("token").toString(), QString("t2"));
    // Content-Type, X-Token and the Host line that get() adds; the repeated X-Token is not counted
    // twice.
    QCOMPARE(seen.value("count").toInt(), 3);
    // Host was sent first, so the numbering does not follow the order of arrival. The key is the
    // title-cased form of "content-TYPE".
    QCOMPARE(seen.value("key0").toString(), QString("Content-Type"));
    QCOMPARE(seen.value("value0").toString(), QString("text/x"));
    QVERIFY(seen.value("missing").toString().isNull());
}

void tst_VornHttpRequest::hostCompletesUrl()
{
    m_host->settings.httpPort = 8080;
    QVariantMap seen;
    // Sent through exchange() because get() would put a Host line of its own in front of these
    // two.
    m_host->exchange("GET /x HTTP/1.1\r\nHost: first\r\nHost: second:9999\r\n\r\n", [&seen](VornHttpConnection* c) {
        seen = {{"host", c->host()}, {"port", c->port()}, {"url", c->url()}};
        c->respPlainText("ok");
    });
    QCOMPARE(seen.value("host").toString(), QString("second"));
    // The port comes from the settings; the 9999 in the header is cut off the host name and
    // otherwise ignored, in the URL as well.
    QCOMPARE(seen.value("port").toInt(), 8080);
    QCOMPARE(seen.value("url").toString(), QString("http://second:8080/x"));
}

void tst_VornHttpRequest::authorization_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QString>("auth");
    QTest::newRow("basic") << QByteArray("Basic dTpw") << "dTpw";
    // The value is taken only behind "Basic" with that capital and a single space. One blank more
    // gives an empty result, as a different scheme does.
    QTest::newRow("two spaces") << QByteArray("Basic  dTpw") << "";
    QTest::newRow("lower-case scheme") << QByteArray("basic dTpw") << "";
    QTest::newRow("other scheme") << QByteArray("Bearer xyz") << "";
}

void tst_VornHttpRequest::authorization()
{
    QFETCH(QByteArray, header);
    QString auth;
    get("/", "Authorization: " + header + "\r\n", [&auth](VornHttpConnection* c) { auth = c->auth(); });
    QTEST(auth, "auth");
}

void tst_VornHttpRequest::cookies()
{
    QVariantMap seen;
    get("/", "Cookie: a=1; Name=x=y; b\r\n", [&seen](VornHttpConnection* c) {
        seen = {{"cookie", c->cookie()}, {"cookies", c->cookies()}};
    });
    // The value ends at the second equals sign, so "Name=x=y" yields x.
    QCOMPARE(seen.value("cookie").toString(), QString("x"));
    const QVariantMap cookies = seen.value("cookies").toMap();
    // A QVariantMap sorts its keys and capitals come before small letters, so Name precedes a. The
    // entry "b" has no equals sign and is not listed.
    QCOMPARE(cookies.keys(), (QStringList{"Name", "a"}));
    QCOMPARE(cookies.value("a").toString(), QString("1"));
    QCOMPARE(cookies.value("Name").toString(), QString("x"));
}

void tst_VornHttpRequest::origin()
{
    QVariant without;
    QVariant with;
    get("/", "", [&without](VornHttpConnection* c) { without = c->isOrigin(); });
    get("/", "Origin: http://o.example\r\n", [&with](VornHttpConnection* c) { with = c->isOrigin(); });
    // isOrigin() returns either the boolean false or the header's text. The type is checked first
    // because an invalid variant would also convert to false.
    QCOMPARE(without.type(), QVariant::Bool);
    QCOMPARE(without.toBool(), false);
    QCOMPARE(with.toString(), QString("http://o.example"));
}

void tst_VornHttpRequest::urlEncodedBodyFirstLineOnly()
{
    QStringList pairs;
    post("/", "application/x-www-form-urlencoded; charset=UTF-8", "a=1&b=%D0%B4\r\nc=3", [&pairs](VornHttpConnection* c) {
        pairs = argPairs(c, true);
    });
    // The charset parameter does not keep the type from being recognised. The line break ends the
    // arguments, so c=3 is not among them.
    QCOMPARE(pairs, (QStringList{"a=1", QString::fromUtf8("b=д")}));
}

void tst_VornHttpRequest::multipartFragment()
{
    // The second part's data ends in a line break of its own, followed by the one that belongs to
    // the boundary. Just the latter may be cut off, which leaves "abc\r\n".
    const QByteArray body = "--XYZ\r\nContent-Disposition: form-data; name=\"a\"\r\nContent-Type: text/plain\r\n\r\n"
                            "hello\r\n--XYZ\r\nContent-Disposition: form-data; name=\"f\"; filename=\"x.bin\"\r\n\r\n"
                            "abc\r\n\r\n--XYZ--\r\n";
    QVariantMap seen;
    post("/", "multipart/form-data; boundary=XYZ", body, [&seen](VornHttpConnection* c) {
        seen = {{"count", c->postFragsCnt()},     {"name0", c->postFragName(0)},
                {"type0", c->postFragContentType(0)}, {"data0", c->postFragBodyStr(0)},
                {"name1", c->postFragName(1)},    {"file1", c->postFragFileName(1)},
                {"data1", c->postFragBodyStr(1)}, {"size1", c->postFragSize(1)},
                {"arr0", c->postFragBodyArr(0)},  {"out", c->postFragBodyStr(7)}};
    });
    QCOMPARE(seen.value("count").toInt(), 2);
    QCOMPARE(seen.value("name0").toString(), QString("a"));
    QCOMPARE(seen.value("type0").toString(), QString("text/plain"));
    QCOMPARE(seen.value("data0").toString(), QString("hello"));
    QCOMPARE(seen.value("name1").toString(), QString("f"));
    QCOMPARE(seen.value("file1").toString(), QString("x.bin"));
    QCOMPARE(seen.value("data1").toString(), QString("abc\r\n"));
    QCOMPARE(seen.value("size1").toLongLong(), qlonglong(body.size()));
    // The array form has one entry per byte, five for "hello".
    QCOMPARE(seen.value("arr0").toList().size(), 5);
    // There are two parts, so index 7 is out of range and reads as an empty string.
    QCOMPARE(seen.value("out").toString(), QString(""));
}

void tst_VornHttpRequest::multipartWithoutClosingLineLosesPart()
{
    // Starts at -1 so that a check that never ran cannot be mistaken for a request without parts.
    int count = -1;
    post("/", "multipart/form-data; boundary=XYZ",
         "--XYZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nhello\r\n--XYZ\r\n"
         "Content-Disposition: form-data; name=\"b\"\r\n\r\nlost\r\n",
         [&count](VornHttpConnection* c) { count = c->postFragsCnt(); });
    QCOMPARE(count, 1);
}

void tst_VornHttpRequest::multipartFileNameWithColon()
{
    QString fileName;
    // The head line has a second colon, inside the file name; it must not split the value.
    post("/", "multipart/form-data; boundary=XYZ",
         "--XYZ\r\nContent-Disposition: form-data; name=\"a\"; filename=\"c:x.txt\"\r\n\r\nhello\r\n--XYZ--\r\n",
         [&fileName](VornHttpConnection* c) { fileName = c->postFragFileName(0); });
    QCOMPARE(fileName, QString("c:x.txt"));
}

void tst_VornHttpRequest::jsonBody()
{
    HttpPostStandIn post1;
    QVariantMap seen;
    post("/", "application/json", "{\"k\":[1,2]}", [&](VornHttpConnection* c) {
        // Has to be set before postBodyObj() is called: without it the body comes back as plain
        // text, as jsonBodyWithoutPost() shows.
        c->setPost(&post1);
        const QScriptValue value = c->postBodyObj();
        seen = {{"args", c->argCntPost()}, {"frags", c->postFragsCnt()}, {"second", value.property("k").property(1).toInt32()},
                {"text", c->postBodyStr()}, {"bytes", c->postBodyByteArr()}, {"list", c->postBodyArr()}};
        // The accessors read the body from its file, so everything above is collected before this
        // call. Afterwards the text is empty and the object invalid.
        c->postFile_close();
        seen.insert("afterClose", c->postBodyStr());
        seen.insert("objAfterClose", c->postBodyObj().isValid());
    });
    QCOMPARE(seen.value("args").toInt(), 0);
    QCOMPARE(seen.value("frags").toInt(), 0);
    QCOMPARE(seen.value("second").toInt(), 2);
    QCOMPARE(seen.value("text").toString(), QString("{\"k\":[1,2]}"));
    QCOMPARE(seen.value("bytes").toByteArray(), QByteArray("{\"k\":[1,2]}"));
    // One entry per byte of the body text, which is 11 characters long, and not one per JSON
    // element.
    QCOMPARE(seen.value("list").toList().size(), 11);
    QCOMPARE(seen.value("afterClose").toString(), QString(""));
    QCOMPARE(seen.value("objAfterClose").toBool(), false);
}

void tst_VornHttpRequest::jsonBodyWithoutPost()
{
    QScriptValue value;
    post("/", "application/json", "{\"k\":1}", [&value](VornHttpConnection* c) { value = c->postBodyObj(); });
    // With no post object to parse it, the JSON text itself is returned as a string value.
    QVERIFY(value.isString());
    QCOMPARE(value.toString(), QString("{\"k\":1}"));
}

void tst_VornHttpRequest::emptyPlainBody()
{
    QVariantMap seen;
    post("/", "text/plain", "", [&seen](VornHttpConnection* c) {
        // Whether the file exists is asked inside the callback, because it is removed once the
        // request has been answered. A body of length 0 gets a file too.
        seen = {{"file", c->phpTmpPostFile()}, {"exists", QFile::exists(c->phpTmpPostFile())}, {"text", c->postBodyStr()},
                {"len", c->postBodyLen()}, {"type", c->postType()}};
    });
    QVERIFY(QFileInfo(seen.value("file").toString()).fileName().startsWith("vorn2-"));
    QCOMPARE(seen.value("exists").toBool(), true);
    QCOMPARE(seen.value("text").toString(), QString(""));
    QCOMPARE(seen.value("len").toInt(), 0);
    QCOMPARE(seen.value("type").toString(), QString("text/plain"));
}

void tst_VornHttpRequest::bodyInSeveralSegments()
{
    QString body;
    m_host->onResponse = [&body](VornHttpConnection* c) {
        body = c->postBodyStr();
        c->respPlainText("ok");
    };
    RawHttpClient client(m_host->port());
    // Announces ten bytes and sends four, so the connection has to keep the request open for the
    // rest.
    client.send("POST / HTTP/1.1\r\nContent-Type: text/plain\r\nContent-Length: 10\r\n\r\n0123");
    // postBodyLen() is the announced length and is 10 as soon as the head is read. Waiting for it
    // makes sure the head was handled before the second segment leaves; otherwise both could
    // arrive in one read.
    QTRY_VERIFY(m_host->connections.size() == 1 && m_host->connections.first()->postBodyLen() == 10);
    // The callback must not run on a partial body.
    QCOMPARE(m_host->responses, 0);
    client.send("456789");
    QVERIFY(client.nextAnswer().startsWith("HTTP/1.1 200 OK"));
    QCOMPARE(body, QString("0123456789"));
}

void tst_VornHttpRequest::bodyFileRemovedAfterAnswer()
{
    QString file;
    post("/", "text/plain", "data", [&file](VornHttpConnection* c) { file = c->phpTmpPostFile(); });
    // Without this an empty name would pass the next line, as no file exists under it.
    QVERIFY(!file.isEmpty());
    QVERIFY(!QFile::exists(file));
}

void tst_VornHttpRequest::refusedPostHead_data()
{
    QTest::addColumn<QByteArray>("headers");
    QTest::addColumn<int>("code");
    QTest::newRow("no length") << QByteArray("Content-Type: text/plain\r\n") << 411;
    QTest::newRow("length not a number") << QByteArray("Content-Type: text/plain\r\nContent-Length: 12x\r\n") << 400;
    QTest::newRow("negative length") << QByteArray("Content-Type: text/plain\r\nContent-Length: -5\r\n") << 400;
    // One byte above the limit of 100 that refusedPostHead() sets; the announced length is enough
    // to refuse, without reading the body.
    QTest::newRow("above the limit") << QByteArray("Content-Type: text/plain\r\nContent-Length: 101\r\n") << 413;
    QTest::newRow("no type") << QByteArray("Content-Length: 4\r\n") << 415;
    // This row and the two below it are refused from the type header alone: no parameters, a
    // parameter without a value, and parameters that name no boundary.
    QTest::newRow("multipart without parameters") << QByteArray("Content-Type: multipart/form-data\r\nContent-Length: 4\r\n")
                                                  << 417;
    QTest::newRow("parameter without value") << QByteArray("Content-Type: multipart/form-data; x\r\nContent-Length: 4\r\n")
                                             << 417;
    QTest::newRow("no boundary") << QByteArray("Content-Type: multipart/form-data; a=b\r\nContent-Length: 4\r\n") << 417;
}

// A refused body stays unread, so the connection ends after the answer
// instead of parsing the body as a request.
void tst_VornHttpRequest::refusedPostHead()
{
    QFETCH(QByteArray, headers);
    QFETCH(int, code);
    m_host->settings.maxSizeBodyPOST = 100;
    RawHttpClient client(m_host->port());
    // What follows the head is a complete GET request. If the connection went on reading, it would
    // show up as a second answer in pending() or as a counted response.
    client.send("POST / HTTP/1.1\r\n" + headers + "\r\nGET / HTTP/1.1\r\n\r\n");
    const QByteArray answer = client.nextAnswer();
    QVERIFY2(answer.startsWith("HTTP/1.1 " + QByteArray::number(code) + " Error\r\n"), answer.constData());
    QVERIFY(answer.contains("\r\nConnection: close\r\n"));
    QVERIFY(client.waitClosed());
    QCOMPARE(client.pending(), QByteArray());
    QCOMPARE(m_host->responses, 0);
}

void tst_VornHttpRequest::titleCase_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("content type") << "content-TYPE" << "Content-Type";
    QTest::newRow("three parts") << "x-forwarded-for" << "X-Forwarded-For";
    // Letters behind the first are lowered, so known spellings such as ETag are not kept. Lookups
    // work because the sent name and the requested one go through the same form.
    QTest::newRow("etag") << "ETag" << "Etag";
    QTest::newRow("www") << "WWW-Authenticate" << "Www-Authenticate";
    // Blanks are trimmed from each part between the dashes and not just from the ends of the name.
    QTest::newRow("padded parts") << " a - b " << "A-B";
    QTest::newRow("empty") << "" << "";
}

void tst_VornHttpRequest::titleCase()
{
    QFETCH(QString, in);
    QTEST(VornHttpConnection::toTitleCase(in), "out");
}

void tst_VornHttpRequest::browsers_data()
{
    QTest::addColumn<QByteArray>("agent");
    QTest::addColumn<QList<int>>("versions");  // IE, FF, Chrome, Opera, Edge
    // This agent has no MSIE entry, so the version 11 is taken from rv:. The Firefox row has an
    // rv: as well and must not count as IE.
    QTest::newRow("ie 11") << QByteArray("Mozilla/5.0 (Windows NT 10.0; Trident/7.0; rv:11.0) like Gecko")
                           << QList<int>{11, 0, 0, 0, 0};
    QTest::newRow("ie 6") << QByteArray("Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)") << QList<int>{6, 0, 0, 0, 0};
    QTest::newRow("firefox") << QByteArray("Mozilla/5.0 (X11; Linux x86_64; rv:89.0) Gecko/20100101 Firefox/89.0")
                             << QList<int>{0, 89, 0, 0, 0};
    QTest::newRow("chrome") << QByteArray("Mozilla/5.0 (X11) AppleWebKit/537.36 Chrome/91.0.4472.124 Safari/537.36")
                            << QList<int>{0, 0, 91, 0, 0};
    // Edge also names Chrome in its agent, yet the Chrome column stays 0. The Opera row below
    // follows the same rule.
    QTest::newRow("edge") << QByteArray("Mozilla/5.0 Chrome/91.0.4472.124 Safari/537.36 Edg/91.0.864.59")
                          << QList<int>{0, 0, 0, 0, 91};
    QTest::newRow("opera") << QByteArray("Mozilla/5.0 Chrome/91.0.4472.124 Safari/537.36 OPR/77.0.4054.90")
                           << QList<int>{0, 0, 0, 77, 0};
    // OPR and Edg count only in an agent that also names Chrome, so nothing is recognised here.
    QTest::newRow("opr without chrome") << QByteArray("Something OPR/77.0 Edg/91.0") << QList<int>{0, 0, 0, 0, 0};
    QTest::newRow("no agent") << QByteArray() << QList<int>{0, 0, 0, 0, 0};
}

void tst_VornHttpRequest::browsers()
{
    QFETCH(QByteArray, agent);
    QList<int> versions;
    get("/", agent.isEmpty() ? QByteArray() : "User-Agent: " + agent + "\r\n", [&versions](VornHttpConnection* c) {
        // The order has to match the columns of the table. All five are read for every agent, so
        // one that is recognised as two browsers fails.
        versions = {c->isIE(), c->isFF(), c->isChrome(), c->isOpera(), c->isEdge()};
    });
    QTEST(versions, "versions");
}

void tst_VornHttpRequest::httpDateIsUtc()
{
    // The offset is given in seconds, three hours east of UTC. Midnight on 1 January is therefore
    // 21:00 on 31 December, which changes the day, the weekday and the year.
    const QDateTime local(QDate(2026, 1, 1), QTime(0, 0), QTimeZone(3 * 3600));
    QCOMPARE(VornHttpResponse::httpDate(local), QString("Wed, 31 Dec 2025 21:00:00"));
}

void tst_VornHttpRequest::cgiEnvironment()
{
    // DOCUMENT_ROOT is taken from this entry, which is why it is set before the request.
    m_host->specialFiles.insert("stat@", "/srv/stat");
    QStringList env;
    get("/p/sub/x.php?a=1", "User-Agent: UA\r\nAuthorization: Basic dXNlcjpwYXNz\r\n", [&env](VornHttpConnection* c) {
        // The script's path on disk differs from the path in the URL, so that SCRIPT_FILENAME and
        // PATH_TRANSLATED can be told from SCRIPT_NAME and PATH_INFO.
        env = c->cgiEnvironment("/srv/p/x.php");
    });
    QCOMPARE(env.value(0), QString("GATEWAY_INTERFACE=CGI/1.1"));
    QVERIFY(env.contains("DOCUMENT_ROOT=/srv/stat"));
    QVERIFY(env.contains("PATH_INFO=/p/sub/"));
    QVERIFY(env.contains("SCRIPT_NAME=/p/sub/x.php"));
    QVERIFY(env.contains("SCRIPT_FILENAME=/srv/p/x.php"));
    QVERIFY(env.contains("PATH_TRANSLATED=/srv/p/"));
    QVERIFY(env.contains("QUERY_STRING=a=1"));
    QVERIFY(env.contains("REQUEST_METHOD=GET"));
    QVERIFY(env.contains("HTTP_USER_AGENT=UA"));
    // The banner macro must be a string literal, since it is joined to the text in front of it at
    // compile time.
    QVERIFY(env.contains(QStringLiteral("SERVER_SOFTWARE=" VORN_VERSION_BANNER)));
    // A GET has no body, so the variable has to be absent and not just empty. Searching the joined
    // text finds it with any value.
    QVERIFY(!env.join("\n").contains("CONTENT_LENGTH="));
    QVERIFY(env.contains("PHP_AUTH_USER=user"));
    // The user and password are split out of the Authorization header; the password closes the
    // list.
    QCOMPARE(env.last(), QString("PHP_AUTH_PW=pass"));
}

void tst_VornHttpRequest::connectionsAreNumbered()
{
    // The counter is process-wide; earlier cases made their connections.
    int first = 0;
    int second = 0;
    get("/", "", [&first](VornHttpConnection* c) { first = c->uniqId(); });
    get("/", "", [&second](VornHttpConnection* c) { second = c->uniqId(); });
    // Just the distance between the two is fixed, as the first number depends on the cases run
    // before. Each get() opens one connection and nothing else connects in between, so the second
    // is exactly one higher.
    QVERIFY(first >= 1);
    QCOMPARE(second, first + 1);
}

QTEST_MAIN(tst_VornHttpRequest)
#include "tst_vornhttprequest.moc"
