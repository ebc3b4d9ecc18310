/*
 * Posts bodies to a running service whose handler scripts echo what they could read, and compares
 * the echoes or the error answers with the expected bytes. The scripts are installed once, in
 * initTestCase, and shared by the cases. post() builds a request with a matching Content-Length;
 * refusedBodies() sends heads of its own, since the fault often lies there, and the large body
 * goes through RawHttpClient so that it can be sent in pieces. After requests that end in an
 * error, a further one to /p1/ shows that the service still answers.
 */
#include <QFileInfo>
#include <QtTest>

#include "rawhttpclient.h"
#include "servicetree.h"

// Request bodies through the real service: what a script reads of
// URL-encoded, multipart and JSON bodies, a body large enough for its file
// to matter, and the requests refused before their body is read.
class tst_HttpBodies : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void urlEncoded();
    void multipart();
    void json();
    void unparsableJsonIsABadRequest_data();
    void unparsableJsonIsABadRequest();
    void largeBodyGoesToItsFile();
    void refusedBodies_data();
    void refusedBodies();

private:
    QByteArray post(const QByteArray& target, const QByteArray& type, const QByteArray& body);

    // Set in initTestCase and deleted in cleanupTestCase. The cases only send requests and leave
    // its scripts alone, so they don't depend on each other's order.
    ServiceTree* m_service = nullptr;
};

namespace {

// Shows query and body side by side: argCnt counts the arguments of the query, argCntPost those of
// the body.
const char kForm[] = "function ans(http) {\n"
                     "    http.respPlainText([http.argByKey('a'), http.argByKeyPost('b'), http.argByKey('c'), http.argByKey('q'),\n"
                     "                        http.argCnt, http.argCntPost, http.postType].join('|'));\n"
                     "}\n";

// Reports each part as name, file name, type, length and sum of its bytes. The sum reveals bytes
// that changed while the length stayed the same, without sending binary data back in a text
// answer.
const char kParts[] = "function ans(http) {\n"
                      "    var seen = [http.postFragsCnt];\n"
                      "    for (var i = 0; i < http.postFragsCnt; ++i) {\n"
                      "        var bytes = http.postFragBodyArr(i), sum = 0;\n"
                      "        for (var j = 0; j < bytes.length; ++j) sum += bytes[j];\n"
                      "        seen.push(http.postFragName(i) + ':' + http.postFragFileName(i) + ':' + http.postFragContentType(i)\n"
                      "                  + ':' + bytes.length + ':' + sum);\n"
                      "    }\n"
                      "    seen.push(http.postFragBodyStr(0));\n"
                      "    http.respPlainText(seen.join('|'));\n"
                      "}\n";

// Catches nothing, so every error leaves the script. The rows of unparsableJsonIsABadRequest need
// that to tell the parser's error, answered 400, from the script's own, answered 500: {} parses
// but has no list, so o.list[1] throws.
const char kJson[] = "function ans(http) {\n"
                     "    var o = http.postBodyObj();\n"
                     "    http.respJSON({second: o.list[1], name: o.list[2].name, frags: http.postFragsCnt,\n"
                     "                   args: http.argCntPost, length: http.postBodyLen});\n"
                     "}\n";

// Answers with the error's name and not its message, so the test fixes the kind of error but not
// its wording.
const char kJsonCaught[] = "function ans(http) {\n"
                           "    try { http.postBodyObj(); http.respPlainText('parsed'); }\n"
                           "    catch (e) { http.respPlainText('caught ' + e.name); }\n"
                           "}\n";

// Sends back both ends of the body and two lengths instead of 3 MiB; together they show a body
// that was cut or shifted.
const char kLarge[] = "function ans(http) {\n"
                      "    var body = http.postBodyStr();\n"
                      "    http.respPlainText([http.phpTmpPostFile(), http.postBodyLen, body.length, body.substr(0, 8),\n"
                      "                        body.substr(body.length - 8)].join('|'));\n"
                      "}\n";

// http.path comes without the handler's own prefix: /p1/after gives "/after".
const char kEcho[] = "function ans(http) { http.respPlainText('seen:' + http.path); }\n";

// Version, code and phrase are kept together, without the line end, so the rows compare all three
// at once.
QByteArray statusLine(const QByteArray& answer)
{
    return answer.left(answer.indexOf("\r\n"));
}

}  // namespace

// The name given to addPost is the first segment of the path that reaches the script, so kParts
// answers /parts/.
void tst_HttpBodies::initTestCase()
{
    m_service = new ServiceTree;
    QVERIFY(m_service->isReady());
    m_service->addPost("form", kForm);
    m_service->addPost("parts", kParts);
    m_service->addPost("json", kJson);
    m_service->addPost("jsoncaught", kJsonCaught);
    m_service->addPost("large", kLarge);
    m_service->addPost("p1", kEcho);
    QVERIFY2(m_service->serve(), qPrintable(m_service->output()));
}

// The pointer starts as null, so this also works when initTestCase stopped before it made the
// service.
void tst_HttpBodies::cleanupTestCase()
{
    delete m_service;
}

// Content-Length counts bytes, so text with other than ASCII letters must already be UTF-8 when it
// comes in. The type is sent as given, including parameters such as the boundary.
QByteArray tst_HttpBodies::post(const QByteArray& target, const QByteArray& type, const QByteArray& body)
{
    return m_service->request("POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + type
                              + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
}

// A plus sign stays a plus sign, in the body as in the query.
void tst_HttpBodies::urlEncoded()
{
    // The arguments end at the line break: d=lost is dropped, so the count of body arguments below
    // is 3 and not 4. %D0%BF is the letter п in UTF-8.
    const QByteArray answer = post("/form/x?q=a+b", "application/x-www-form-urlencoded", "a=1&b=x%20y&c=%D0%BF+1\r\nd=lost");
    // The values stand in the order of kForm. The first shows that argByKey also finds an argument
    // that is only in the body.
    QCOMPARE(ServiceTree::bodyOf(answer), QString::fromUtf8("1|x y|п+1|a+b|1|3|application/x-www-form-urlencoded").toUtf8());
}

void tst_HttpBodies::multipart()
{
    QByteArray binary;
    int sum = 0;
    // Uses each byte value once, zero and those above 127 included. The sum is 0 + 1 + ... + 255 =
    // 32640; read as signed bytes they would give -128.
    for (int i = 0; i < 256; ++i) {
        binary += char(i);
        sum += i;
    }
    // The line end before a boundary belongs to the boundary, while one inside a part stays:
    // hello, the line break and world make 5 + 2 + 5 = 12 bytes.
    const QByteArray body = "--XYZ\r\nContent-Disposition: form-data; name=\"text\"\r\n\r\nhello\r\nworld\r\n"
                            "--XYZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"b.bin\"\r\n"
                            "Content-Type: application/octet-stream\r\n\r\n"
                            + binary + "\r\n--XYZ--\r\n";
    const QByteArray answer = post("/parts/", "multipart/form-data; boundary=XYZ", body);
    // The text part has neither file name nor type, hence three colons in a row. Its sum is 532
    // for hello, 23 for the line break and 552 for world, 1107 in all.
    QCOMPARE(ServiceTree::bodyOf(answer),
             "2|text:::12:" + QByteArray::number(1107) + "|file:b.bin:application/octet-stream:256:"
                 + QByteArray::number(sum) + "|hello\r\nworld");
}

void tst_HttpBodies::json()
{
    const QByteArray answer =
        post("/json/", "application/json", QString::fromUtf8("{\"list\": [1, 22, {\"name\": \"юникод\"}]}").toUtf8());
    QVERIFY(answer.contains("\r\nContent-Type: application/json; charset=UTF-8\r\n"));
    // The length is in bytes: the six Cyrillic letters take two each, so 37 characters make 43. A
    // JSON body counts neither parts nor arguments.
    QCOMPARE(ServiceTree::bodyOf(answer),
             QString::fromUtf8("{\"second\":22,\"name\":\"юникод\",\"frags\":0,\"args\":0,\"length\":43}").toUtf8());
}

// A body the script reads as JSON and that is none is the client's fault:
// answered 400 when the script lets the parser's error go by, as a body
// nested too deep is; a script that catches the error answers itself.
void tst_HttpBodies::unparsableJsonIsABadRequest_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QByteArray>("text");
    const QByteArray unparsable = QString::fromUtf8("400 Bad Request («плохой, неверный запрос»)\r\nUnable to parse JSON string").toUtf8();
    QTest::newRow("cut short") << QByteArray("/json/") << QByteArray("{\"list\": [1,") << QByteArray("HTTP/1.1 400 Error")
                               << unparsable;
    QTest::newRow("no JSON at all") << QByteArray("/json/") << QByteArray("list=1") << QByteArray("HTTP/1.1 400 Error")
                                    << unparsable;
    // What stands before the x is complete JSON that the script could work with, so only the text
    // after it makes this a 400.
    QTest::newRow("text after the value") << QByteArray("/json/") << QByteArray("{\"list\": [1, 2, {}]} x")
                                          << QByteArray("HTTP/1.1 400 Error") << unparsable;
    // The 300 opening and 300 closing brackets match, so the depth alone is at fault: it is over
    // the 256 levels that the answer names.
    QTest::newRow("nested too deep") << QByteArray("/json/") << QByteArray(300, '[') + QByteArray(300, ']')
                                     << QByteArray("HTTP/1.1 400 Error")
                                     << QString::fromUtf8("400 Bad Request («плохой, неверный запрос»)\r\nJSON вложен глубже 256 уровней").toUtf8();
    // A script's own fault stays the server's.
    QTest::newRow("script fails on good JSON") << QByteArray("/json/") << QByteArray("{}") << QByteArray("HTTP/1.1 500 Error")
                                               << QString::fromUtf8("500 Internal Server Error («внутренняя ошибка сервера»)\r\nошибка выполнения").toUtf8();
    QTest::newRow("caught by the script") << QByteArray("/jsoncaught/") << QByteArray("{\"list\": [1,")
                                          << QByteArray("HTTP/1.1 200 OK") << QByteArray("caught SyntaxError");
}

void tst_HttpBodies::unparsableJsonIsABadRequest()
{
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, body);
    const QByteArray answer = post(target, "application/json", body);
    QTEST(statusLine(answer), "status");
    QTEST(ServiceTree::bodyOf(answer), "text");
    // An error in one script run must not keep the service from answering the next request.
    QCOMPARE(ServiceTree::bodyOf(m_service->get("/p1/after")), QByteArray("seen:/after"));
}

// 3 MiB arrive in many pieces into the body file, reach the script whole,
// and the file is gone once the answer is out.
void tst_HttpBodies::largeBodyGoesToItsFile()
{
    QByteArray body;
    body.reserve(3 * 1024 * 1024);
    body += "FIRST-8:";
    // Stops eight bytes short, so that the end marker brings the size to exactly 3145728. That is
    // below the 5000000 bytes which refusedBodies() expects to be refused.
    while (body.size() < 3 * 1024 * 1024 - 8)
        body += char('a' + body.size() % 26);
    body += ":LAST-8.";
    RawHttpClient client(m_service->httpPort());
    client.send("POST /large/ HTTP/1.1\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size())
                + "\r\n\r\n");
    // 3145728 / 65536 makes 48 full pieces; were the size no multiple, mid() would shorten the
    // last one.
    for (int at = 0; at < body.size(); at += 65536)
        client.send(body.mid(at, 65536));
    const QList<QByteArray> seen = ServiceTree::bodyOf(client.nextAnswer(30000)).split('|');
    // Checked before at() is used below, because an error answer would not split into the five
    // fields of kLarge.
    QCOMPARE(seen.size(), 5);
    const QFileInfo file(QString::fromUtf8(seen.at(0)));
    QVERIFY2(file.fileName().startsWith(QLatin1String("vorn2-")) && file.fileName().endsWith(QLatin1String(".tmp")),
             seen.at(0).constData());
    // The bytes received and the characters of the script's string agree because the body is plain
    // ASCII.
    QCOMPARE(seen.at(1), QByteArray::number(body.size()));
    QCOMPARE(seen.at(2), QByteArray::number(body.size()));
    QCOMPARE(seen.at(3), QByteArray("FIRST-8:"));
    QCOMPARE(seen.at(4), QByteArray(":LAST-8."));
    // The next answer on the connection comes after the reset that removed the file.
    client.send("GET /p1/next HTTP/1.1\r\n\r\n");
    QCOMPARE(ServiceTree::bodyOf(client.nextAnswer()), QByteArray("seen:/next"));
    // The static exists() asks the disk afresh, whereas a QFileInfo object may answer from what it
    // read before.
    QVERIFY(!QFileInfo::exists(file.absoluteFilePath()));
}

// The head column leaves out the blank line that ends a head; refusedBodies() adds it before the
// body.
void tst_HttpBodies::refusedBodies_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QString>("text");
    const QByteArray start = "POST /parts/ HTTP/1.1\r\n";
    // Has a type but no length; the 415 row below is the reverse, with a length but no type.
    QTest::newRow("411") << start + "Content-Type: text/plain\r\n" << QByteArray() << QByteArray("HTTP/1.1 411 Error")
                         << QString::fromUtf8("411 Length Required («необходима длина»)");
    // No byte of the announced body is sent, so the answer must come from the head alone; a
    // service that waited for the body would not get to it.
    QTest::newRow("413") << start + "Content-Type: text/plain\r\nContent-Length: 5000000\r\n" << QByteArray()
                         << QByteArray("HTTP/1.1 413 Error")
                         << QString::fromUtf8("413 Request Entity Too Large («размер запроса слишком велик»)");
    QTest::newRow("415") << start + "Content-Length: 4\r\n" << QByteArray("body") << QByteArray("HTTP/1.1 415 Error")
                         << QString::fromUtf8("415 Unsupported Media Type («неподдерживаемый тип данных»)");
    // A multipart body can't be split without its boundary. This row has a parameter of another
    // name, the next has none.
    QTest::newRow("417 without a boundary") << start + "Content-Type: multipart/form-data; a=b\r\nContent-Length: 4\r\n"
                                            << QByteArray("body") << QByteArray("HTTP/1.1 417 Error")
                                            << QString::fromUtf8("417 Expectation Failed («ожидаемое неприемлемо»)");
    QTest::newRow("417 without parameters") << start + "Content-Type: multipart/form-data\r\nContent-Length: 4\r\n"
                                            << QByteArray("body") << QByteArray("HTTP/1.1 417 Error")
                                            << QString::fromUtf8("417 Expectation Failed («ожидаемое неприемлемо»)");
    // From here on the head is in order and the length exact, so the fault lies inside the body: a
    // header line of the part has no colon.
    const QByteArray malformed = "--XYZ\r\nno colon\r\n\r\nx\r\n--XYZ--\r\n";
    QTest::newRow("417 malformed part") << start + "Content-Type: multipart/form-data; boundary=XYZ\r\nContent-Length: "
                                               + QByteArray::number(malformed.size()) + "\r\n"
                                        << malformed << QByteArray("HTTP/1.1 417 Error")
                                        << QString::fromUtf8("417 Expectation Failed («ожидаемое неприемлемо»)");
    // The closing boundary follows "A: 1" directly, with no blank line to end the part's head, so
    // a search for that line would run past the boundary.
    const QByteArray past = "--XYZ\r\nA: 1\r\n--XYZ--\r\n";
    QTest::newRow("417 part head past its boundary")
        << start + "Content-Type: multipart/form-data; boundary=XYZ\r\nContent-Length: " + QByteArray::number(past.size())
               + "\r\n"
        << past << QByteArray("HTTP/1.1 417 Error") << QString::fromUtf8("417 Expectation Failed («ожидаемое неприемлемо»)");
}

void tst_HttpBodies::refusedBodies()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    const QByteArray answer = m_service->request(head + "\r\n" + body);
    QTEST(statusLine(answer), "status");
    // The error texts end in a line break that the rows leave out, so it is added here for all of
    // them.
    QCOMPARE(ServiceTree::bodyOf(answer), (text + QStringLiteral("\r\n")).toUtf8());
    QCOMPARE(ServiceTree::bodyOf(m_service->get("/p1/after")), QByteArray("seen:/after"));
}

QTEST_MAIN(tst_HttpBodies)
#include "tst_httpbodies.moc"
