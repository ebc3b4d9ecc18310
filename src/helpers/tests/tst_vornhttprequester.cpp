/*
 * Checks how HttpRequester builds its requests, reports answers and errors to a script, and
 * protects a running call from a second one. init() starts a post with an inner post that answers
 * under /web, and creates the requester r with the script variables done, finished and self. A
 * test starts a call, waits with QTRY checks until done or finished has moved, and then reads the
 * properties of r, which keep the state of the last answer. Where the exact bytes or a misbehaving
 * server matter, a TestHttpPeer or LoopbackPeer takes the server's part; a peer whose function
 * returns an empty array sends no answer, which keeps r busy.
 */
#include <QtTest>

#include <QBuffer>

#include "freetcpport.h"
#include "loopbackpeer.h"
#include "posthost.h"
#include "testhttppeer.h"
#include "vornhttprequester.h"
#include "vornlog.h"

// HttpRequester as the scripts of a post use it, against the host's own
// HTTP server and small HTTP servers of the test's.
class tst_VornHttpRequester : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void createdIdle();
    void getFromTheHost();
    void synchronousCall();
    void finishedWithoutCallback();
    void argumentsInAnyOrder();
    void plainObjectIsTheCallbacksThis();
    void busyRefusesTheNextCall();
    void callbackStartsTheNextRequest();
    void headersGoOutOnce();
    void emptyMultipartBody();
    void multipartParts();
    void lineBreaksStartNoHeaders();
    void rawAndJsonBodies();
    void bodiesAsTheyGoOut_data();
    void bodiesAsTheyGoOut();
    void bodiesFromObjects();
    void chunkedAnswer();
    void longAnswerEndsWithAnError_data();
    void longAnswerEndsWithAnError();
    void statusAndHeaderMap();
    void jsonAnswer_data();
    void jsonAnswer();
    void timeLimit();
    void timeoutSetting_data();
    void timeoutSetting();
    void abortWhileBusy();
    void basicChallenge();
    void wrongCredentialsEnd();
    void traceMasksCredentials();
    void refusedConnection();
    void completionWithoutReply();
    void deletedWhileBusy();
    void urlProperty();
    void answerAsBytesOfAnObject();

private:
    QString text(const QString& code) { return m_ext.attempt(code); }
    QString withPeer(QString code, const TestHttpPeer& peer, const QString& path = QStringLiteral("/"));
    // Looks r up in the script on every call; null once r holds no requester.
    VornHttpRequester* requester() { return qobject_cast<VornHttpRequester*>(m_ext.run(QStringLiteral("r")).toQObject()); }
    QString hostUrl(const QString& path) const;

    PostHost m_ext;
};

namespace {

QByteArray answer(const QByteArray& status, const QByteArray& headers, const QByteArray& body)
{
    // The length is counted from the body, so the client knows where the answer ends without the
    // connection being closed.
    return "HTTP/1.1 " + status + "\r\n" + headers + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n"
        + body;
}

QByteArray okText(const TestHttpPeer::Request&)
{
    return answer("200 OK", "Content-Type: text/plain\r\n", "ok");
}

// One whole request as the peer read it: the head and as many bytes as its
// Content-Length names.
struct ReadRequest
{
    QByteArray head;
    QByteArray body;
    bool complete = false;

    // Can be built again and again from a growing buffer: until the blank line after the head has
    // come, everything stays empty and complete stays false.
    explicit ReadRequest(const QByteArray& bytes)
    {
        const int end = bytes.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // Keeps the line break of the last header, so that all lines of the head end alike, while
        // the body starts behind all four bytes of the separator.
        head = bytes.left(end + 2);
        body = bytes.mid(end + 4);
        // Needs head to be set already, because headers() reads it. Without a Content-Length the
        // value is empty and counts as 0, so the request is complete with its head.
        complete = body.size() >= headers("Content-Length").value(0).toInt();
    }

    // Every value of the header, in the order sent.
    QList<QByteArray> headers(const QByteArray& name) const
    {
        QList<QByteArray> values;
        for (const QByteArray& line : head.split('\n')) {
            const int colon = line.indexOf(':');
            // The request line of these tests has no colon and is passed over. Repeated headers
            // are all kept, so a Content-Type sent twice shows up as two values. Trimming also
            // takes off the carriage return left by the split.
            if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
                values << line.mid(colon + 1).trimmed();
        }
        return values;
    }
};

} // namespace

void tst_VornHttpRequester::init()
{
    setLogThreshold(2);
    // The inner post answers /web/echo with the method and the X-Extra header as JSON, /web/text
    // with a fixed text, and anything else with 404.
    PostHost::writeFile(QStringLiteral("stuff/web/cmd.js"),
                        "function ans(http) {\n"
                        "  if (http.pathFirst === 'echo') {\n"
                        "    http.respJSON({ method: http.method, extra: http.headerByKey('X-Extra') }); return; }\n"
                        "  if (http.pathFirst === 'text') { http.respPlainText('hello host'); return; }\n"
                        "  http.respError(404);\n"
                        "}\n");
    PostHost::writeFile(QStringLiteral("stuff/web/init.js"), "var up = true;\n");
    QVERIFY(m_ext.startScriptPost(QStringLiteral("main"), PostHost::kStarted, QByteArray(),
                                  "<post objectName='web' defDirs='stuff@web'><handlers init='init.js'/></post>"));
    // Two separate counters, because a call with a callback ends in back() and one without ends in
    // the finished signal. back() also keeps its this, which tells whom the callback was run for.
    m_ext.run(QStringLiteral("var done = 0, finished = 0, self = null; var r = new HttpRequester('client');"
                             "r.finished.connect(function () { ++finished; });"
                             "function back() { ++done; self = this; }"));
}

void tst_VornHttpRequester::cleanup()
{
    m_ext.stop();
}

QString tst_VornHttpRequester::hostUrl(const QString& path) const
{
    // The port is known only while the host runs, so this works between init() and cleanup().
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_ext.server->http_port()).arg(path);
}

QString tst_VornHttpRequester::withPeer(QString code, const TestHttpPeer& peer, const QString& path)
{
    // Replaces every URL in the code, capitals only, with the quoted address. The code must not
    // use those letters for anything else.
    return code.replace(QStringLiteral("URL"), QLatin1Char('\'') + peer.url(path) + QLatin1Char('\''));
}

void tst_VornHttpRequester::createdIdle()
{
    QCOMPARE(text(QStringLiteral("[r.isBusy, r.error, r.errorString, r.errorStringEnum, r.timeout, r.httpStatus, r.asinc,"
                                 " r.raw, r.objectName].join()")),
             QStringLiteral("false,0,OK,OK,5000,0,true,false,client"));
    // The numbers of declared arguments: post and put name one more than get and del.
    QCOMPARE(text(QStringLiteral("[r.get.length, r.del.length, r.post.length, r.put.length].join()")),
             QStringLiteral("1,1,2,2"));
    QCOMPARE(requester()->parent(), m_ext.scriptPost()->scriptEngine());
    // Without an answer there is no date to report, so the time is 0 and not an invalid date.
    QCOMPARE(text(QStringLiteral("r.hdatetime.getTime()")), QStringLiteral("0"));
    // The assignment must not replace the function, or the requester would be useless to every
    // later script.
    QCOMPARE(text(QStringLiteral("r.get = 1; typeof r.get")), QStringLiteral("function"));
}

void tst_VornHttpRequester::getFromTheHost()
{
    QCOMPARE(text(QStringLiteral("r.get('%1', back)").arg(hostUrl(QStringLiteral("/web/text")))), QStringLiteral("true"));
    // The true above means that the request has started. It can't end before the event loop runs
    // again, so r is still busy here.
    QCOMPARE(text(QStringLiteral("r.isBusy")), QStringLiteral("true"));
    QTRY_COMPARE(text(QStringLiteral("done")), QStringLiteral("1"));
    // Without an object among the arguments the callback runs with the
    // caller's this.
    QCOMPARE(text(QStringLiteral("[r.httpStatus, r.error, r.errorString, r.respStr(), r.isBusy, finished, self === globalThis].join()")),
             QStringLiteral("200,0,Ok,hello host,false,0,true"));
    QVERIFY(text(QStringLiteral("r.htype")).startsWith(QStringLiteral("text/plain")));
    // The length of "hello host" in bytes.
    QCOMPARE(text(QStringLiteral("r.hlenght")), QStringLiteral("10"));
}

void tst_VornHttpRequester::synchronousCall()
{
    // With asinc off get() returns after the answer has come, so the rest of the same script
    // already sees the status, the text and the counted signal.
    QCOMPARE(text(QStringLiteral("r.asinc = false; r.get('%1'); [finished, r.httpStatus, r.isBusy, r.respStr()].join('|')")
                      .arg(hostUrl(QStringLiteral("/web/echo")))),
             QStringLiteral("1|200|false|{\"method\":\"GET\",\"extra\":\"\"}"));
    // A callback given to a synchronous call has run by the time get() returns. A 404 ends the
    // call like any other answer.
    QCOMPARE(text(QStringLiteral("r.get('%1', back); [done, r.httpStatus].join()").arg(hostUrl(QStringLiteral("/nothing/x")))),
             QStringLiteral("1,404"));
}

void tst_VornHttpRequester::finishedWithoutCallback()
{
    // Without a callback the end is told by the finished signal. With one the signal stays silent,
    // as the 0 for finished in getFromTheHost() shows.
    m_ext.run(QStringLiteral("r.get('%1')").arg(hostUrl(QStringLiteral("/web/text"))));
    QTRY_COMPARE(text(QStringLiteral("finished")), QStringLiteral("1"));
    QCOMPARE(text(QStringLiteral("done")), QStringLiteral("0"));
}

void tst_VornHttpRequester::argumentsInAnyOrder()
{
    // Arguments are told apart by their type and not by their place: the function is the callback,
    // the boolean sets raw and the string is the address.
    m_ext.run(QStringLiteral("r.get(back, true, '%1')").arg(hostUrl(QStringLiteral("/web/text"))));
    QTRY_COMPARE(text(QStringLiteral("done")), QStringLiteral("1"));
    QCOMPARE(text(QStringLiteral("[r.raw, finished].join()")), QStringLiteral("true,0"));
    // An object with a url property stands for the address, and a number can set raw just like a
    // boolean: 0 switches it off again.
    m_ext.run(QStringLiteral("r.get({url: '%1'}, 0, back)").arg(hostUrl(QStringLiteral("/web/text"))));
    QTRY_COMPARE(text(QStringLiteral("done")), QStringLiteral("2"));
    QCOMPARE(text(QStringLiteral("r.raw")), QStringLiteral("false"));
}

void tst_VornHttpRequester::plainObjectIsTheCallbacksThis()
{
    // An object without a url is not taken for an address, so it becomes the callback's this and
    // the address set before is used.
    m_ext.run(QStringLiteral("var holder = {name: 'holder'}; r.url = '%1'; r.get(holder, back);")
                  .arg(hostUrl(QStringLiteral("/web/text"))));
    QTRY_COMPARE(text(QStringLiteral("done")), QStringLiteral("1"));
    QCOMPARE(text(QStringLiteral("[self === holder, r.respStr()].join()")), QStringLiteral("true,hello host"));
}

void tst_VornHttpRequester::busyRefusesTheNextCall()
{
    // No answer is sent, so the first call stays open for as long as the test needs it.
    TestHttpPeer peer([](const TestHttpPeer::Request&) { return QByteArray(); });
    QCOMPARE(text(withPeer(QStringLiteral("r.get(URL, back)"), peer)), QStringLiteral("true"));
    // The refused call must change nothing of the running one. Had its arguments been stored
    // before the check, the url and raw read below would be the new ones and the abort would set
    // done to 100.
    QCOMPARE(text(QStringLiteral("r.get('http://127.0.0.1:1/', true, function () { done = 100; })")), QStringLiteral("false"));
    QCOMPARE(text(QStringLiteral("[r.url.url, r.raw].join()")), peer.url(QStringLiteral("/")) + QStringLiteral(",false"));
    QCOMPARE(text(QStringLiteral("r.abort()")), QStringLiteral("true"));
    // abort() runs the callback before it returns, hence done is 1 without any waiting. The 5 is
    // QNetworkReply::OperationCanceledError.
    QCOMPARE(text(QStringLiteral("[done, r.isCanceled, r.isTimeout, r.error].join()")), QStringLiteral("1,true,false,5"));
}

void tst_VornHttpRequester::callbackStartsTheNextRequest()
{
    // The second get() comes from inside the first callback, so r must be idle and have let go of
    // the old callback before it calls it. Otherwise the call would be refused, or 'first' would
    // be pushed twice.
    m_ext.run(QStringLiteral("var order = [];"
                             "r.get('%1', function () { order.push('first');"
                             "  r.get('%2', function () { order.push('second'); }); });")
                  .arg(hostUrl(QStringLiteral("/web/text")), hostUrl(QStringLiteral("/web/echo"))));
    QTRY_COMPARE(text(QStringLiteral("order.join()")), QStringLiteral("first,second"));
    QCOMPARE(text(QStringLiteral("[finished, r.respStr().indexOf('GET') > 0].join()")), QStringLiteral("0,true"));
}

void tst_VornHttpRequester::headersGoOutOnce()
{
    TestHttpPeer peer(okText);
    // The blanks around name and value are cut off before the header is sent.
    m_ext.run(withPeer(QStringLiteral("r.addExtHeader(' X-One ', ' 1 '); r.post(URL, back);"), peer));
    QTRY_COMPARE(peer.requests.size(), 1);
    QCOMPARE(peer.requests.at(0).header("X-One"), QByteArray("1"));
    QVERIFY(peer.requests.at(0).header("Content-Type").startsWith("multipart/form-data; boundary="));
    // Having reached the peer is not the end of the call; a get() before the callback has run
    // would be refused as busy.
    QTRY_COMPARE(text(QStringLiteral("done")), QStringLiteral("1"));
    m_ext.run(withPeer(QStringLiteral("r.get(URL, back);"), peer));
    QTRY_COMPARE(peer.requests.size(), 2);
    // An added header is used up by the request it goes with, so the following one does not carry
    // it.
    QVERIFY(!peer.requests.at(1).hasHeader("X-One"));
    // The network layer may leave the length out or send 0 for a request without a body; both mean
    // the same.
    QVERIFY(!peer.requests.at(1).hasHeader("Content-Length") || peer.requests.at(1).header("Content-Length") == "0");
    QVERIFY(!peer.requests.at(1).header("Content-Type").startsWith("multipart"));
    QVERIFY(peer.requests.at(1).head.startsWith("GET / HTTP/1.1"));
}

void tst_VornHttpRequester::emptyMultipartBody()
{
    TestHttpPeer peer(okText);
    // The boundary is fixed beforehand so that the body can be compared byte by byte; the post
    // uses the one returned here.
    const QString boundary = text(QStringLiteral("r.refreshBoundary()"));
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}$")).match(boundary).hasMatch());
    m_ext.run(withPeer(QStringLiteral("r.post(URL, back);"), peer));
    QTRY_COMPARE(peer.requests.size(), 1);
    QCOMPARE(peer.requests.at(0).body, "--" + boundary.toLatin1() + "--\r\n");
    // Two hyphens, 14 characters of boundary, two hyphens and a line break: 2 + 14 + 2 + 2 = 20.
    QCOMPARE(peer.requests.at(0).header("Content-Length"), QByteArray("20"));
    QCOMPARE(peer.requests.at(0).header("Content-Type"), "multipart/form-data; boundary=" + boundary.toLatin1());
}

void tst_VornHttpRequester::multipartParts()
{
    TestHttpPeer peer(okText);
    const QByteArray boundary = text(QStringLiteral("r.refreshBoundary()")).toLatin1();
    m_ext.run(withPeer(QStringLiteral("r.appendPostFrag('first', 'a');"
                                      "r.appendPostFrag([1, 2, 3], 'b', 'b.bin', 'application/octet-stream');"
                                      "r.put(URL, back);"),
                       peer));
    QTRY_COMPARE(peer.requests.size(), 1);
    // A part gets a filename and a type only if they were given, and the list of numbers goes out
    // as raw bytes. Every part begins with the boundary line and ends with a line break, and the
    // closing boundary has two more hyphens.
    QCOMPARE(peer.requests.at(0).body,
             "--" + boundary + "\r\nContent-Disposition: form-data; name=\"a\";\r\n\r\nfirst\r\n"
             "--" + boundary + "\r\nContent-Disposition: form-data; name=\"b\"; filename=\"b.bin\"\r\n"
             "Content-Type: application/octet-stream\r\n\r\n\x01\x02\x03\r\n"
             "--" + boundary + "--\r\n");
    QVERIFY(peer.requests.at(0).head.startsWith("PUT / HTTP/1.1"));
    // The parts stay for the next post.
    QTRY_COMPARE(text(QStringLiteral("done")), QStringLiteral("1"));
    // The boundary is kept along with the parts, otherwise the two bodies could not be equal.
    m_ext.run(withPeer(QStringLiteral("r.post(URL, back);"), peer));
    QTRY_COMPARE(peer.requests.size(), 2);
    QCOMPARE(peer.requests.at(1).body, peer.requests.at(0).body);
}

// Header texts and part names often come from a request the script
// answers: a line break in them must not become a header of its own.
void tst_VornHttpRequester::lineBreaksStartNoHeaders()
{
    TestHttpPeer peer(okText);
    const QString refusal = QStringLiteral("TypeError: перевод строки в заголовке '%1' не допустим");
    // If nothing is thrown the script answers 'taken' and the comparison fails. The message names
    // the header and leaves out the refused value.
    QCOMPARE(text(QStringLiteral("try { r.addExtHeader('X-A', 'v\\r\\nX-Evil: 1'); 'taken' } catch (e) { String(e) }")),
             refusal.arg(QStringLiteral("X-A")));
    QCOMPARE(text(QStringLiteral("try { r.addExtHeader('X-B\\nX-Evil', 'v'); 'taken' } catch (e) { String(e) }")),
             refusal.arg(QStringLiteral("X-B\nX-Evil")));
    // The type of a part becomes a header line inside the body, so it is refused by the same rule.
    QCOMPARE(text(QStringLiteral("try { r.appendPostFrag('x', 'a', '', 'text/plain\\r\\nX-Evil: 1'); 'taken' }"
                                 " catch (e) { String(e) }")),
             refusal.arg(QStringLiteral("Content-Type")));
    const QByteArray boundary = text(QStringLiteral("r.refreshBoundary()")).toLatin1();
    // Names of parts and files are escaped and not refused: a quote becomes %22, a carriage return
    // %0D and a line feed %0A, so the whole name stays inside its quotes on one line.
    m_ext.run(withPeer(QStringLiteral("r.appendPostFrag('data', 'n\"a\\r\\nX-Evil: 1', 'f\"\\n.bin'); r.post(URL, back);"),
                       peer));
    QTRY_COMPARE(peer.requests.size(), 1);
    const TestHttpPeer::Request& request = peer.requests.at(0);
    // The calls refused above must not have stored anything, so neither their headers nor the part
    // 'x' turn up in this request.
    QVERIFY(!request.hasHeader("X-A"));
    QVERIFY(!request.hasHeader("X-Evil"));
    QCOMPARE(request.body, "--" + boundary + "\r\nContent-Disposition: form-data; name=\"n%22a%0D%0AX-Evil: 1\";"
                           " filename=\"f%22%0A.bin\"\r\n\r\ndata\r\n--" + boundary + "--\r\n");
}

void tst_VornHttpRequester::rawAndJsonBodies()
{
    TestHttpPeer peer(okText);
    // The text goes out as its UTF-8 bytes, without boundary lines around it.
    m_ext.run(withPeer(QStringLiteral("r.setPostBody('Жа'); r.post(URL, true, back);"), peer));
    QTRY_COMPARE(peer.requests.size(), 1);
    QCOMPARE(peer.requests.at(0).body, QByteArray("Жа"));
    QTRY_COMPARE(text(QStringLiteral("done")), QStringLiteral("1"));
    // An object is written as compact JSON, even though raw is not given this time.
    m_ext.run(withPeer(QStringLiteral("r.setPostBody({a: [1, 'x']}); r.post(URL, back);"), peer));
    QTRY_COMPARE(peer.requests.size(), 2);
    QCOMPARE(peer.requests.at(1).body, QByteArray("{\"a\":[1,\"x\"]}"));
    QTRY_COMPARE(text(QStringLiteral("done")), QStringLiteral("2"));
    m_ext.run(withPeer(QStringLiteral("r.clearPostFrags(); r.del(URL, back);"), peer));
    QTRY_COMPARE(peer.requests.size(), 3);
    QVERIFY(peer.requests.at(2).head.startsWith("DELETE / HTTP/1.1"));
}

// A body set as a whole goes out as it is, typed by what it was made of;
// parts go out as a form. A Content-Type the script added is the only one
// sent, whatever the body. Each request is read as the peer got it, and the
// body goes out again with the next post.
void tst_VornHttpRequester::bodiesAsTheyGoOut_data()
{
    QTest::addColumn<QString>("setUp");
    // Script code that is put in front of every post, because an added header goes with a single
    // request. BOUNDARY in any column stands for the real one, which is known only when the test
    // runs.
    QTest::addColumn<QString>("header");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("type");
    const QByteArray json = "application/json; charset=UTF-8";
    const QByteArray part = "--BOUNDARY\r\nContent-Disposition: form-data; name=\"n\";\r\n\r\nv\r\n--BOUNDARY--\r\n";
    QTest::newRow("object") << "r.setPostBody({a: 1})" << "" << QByteArray("{\"a\":1}") << json;
    QTest::newRow("array") << "r.setPostBody([1, 'x'])" << "" << QByteArray("[1,\"x\"]") << json;
    QTest::newRow("text") << "r.setPostBody('Жа')" << "" << QByteArray("Жа") << QByteArray("text/plain; charset=UTF-8");
    // An empty text is still a body that was set, so it is sent with its own type and the length 0
    // and not as an empty form.
    QTest::newRow("empty text") << "r.setPostBody('')" << "" << QByteArray() << QByteArray("text/plain; charset=UTF-8");
    // The length is given because the bytes start with a zero, where the literal would otherwise
    // end.
    QTest::newRow("bytes") << "r.setPostBody(new ByteArray([0, 65, 255]))" << "" << QByteArray("\x00\x41\xff", 3)
                           << QByteArray("application/octet-stream");
    // Written in small letters to show that the requester's own Content-Type gives way whatever
    // the case of the script's name.
    QTest::newRow("the script's type") << "r.setPostBody({a: 1})"
                                       << "r.addExtHeader('content-type', 'application/vnd.x+json')"
                                       << QByteArray("{\"a\":1}") << QByteArray("application/vnd.x+json");
    // The script's type has to name the same boundary as the body, or the receiver could not find
    // the parts.
    QTest::newRow("the script's type for parts") << "r.appendPostFrag('v', 'n')"
                                                 << "r.addExtHeader('Content-Type', 'multipart/related; boundary=BOUNDARY')"
                                                 << part << QByteArray("multipart/related; boundary=BOUNDARY");
    // Adding a part drops the body set before, so nothing of the JSON is sent.
    QTest::newRow("a part after a set body") << "r.setPostBody({a: 1}); r.appendPostFrag('v', 'n')" << "" << part
                                             << QByteArray("multipart/form-data; boundary=BOUNDARY");
}

void tst_VornHttpRequester::bodiesAsTheyGoOut()
{
    QFETCH(QString, setUp);
    QFETCH(QString, header);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, type);
    const QByteArray boundary = text(QStringLiteral("r.refreshBoundary()")).toLatin1();
    // Body, type and header must all get the same boundary, as the form can't be read otherwise.
    body.replace("BOUNDARY", boundary);
    type.replace("BOUNDARY", boundary);
    header.replace(QStringLiteral("BOUNDARY"), QString::fromLatin1(boundary));
    LoopbackPeer peer;
    QVERIFY(peer.start());
    // Added headers go with one request only.
    const QString post = header + QStringLiteral("; r.post('http://127.0.0.1:%1/in', back);").arg(peer.serverPort());
    // The set-up runs once and the post twice, so the second round shows that sending does not use
    // up the body.
    m_ext.run(setUp + QStringLiteral("; ") + post);
    // The answer closes the connection, so the second post comes on a
    // connection of its own.
    for (int index = 0; index < 2; ++index) {
        // Bytes may come in several pieces, so the request is parsed anew on each try until the
        // announced length is there.
        QTRY_VERIFY(ReadRequest(peer.received(index)).complete);
        const ReadRequest request(peer.received(index));
        QVERIFY2(request.head.startsWith("POST /in HTTP/1.1\r\n"), request.head.constData());
        // Comparing the whole list also fails when the header is sent twice, which a look at the
        // first value would miss.
        QCOMPARE(request.headers("Content-Type"), QList<QByteArray> {type});
        QCOMPARE(request.headers("Content-Length"), QList<QByteArray> {QByteArray::number(body.size())});
        QCOMPARE(request.body, body);
        peer.send("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\nok", index);
        QTRY_COMPARE(text(QStringLiteral("done")), QString::number(index + 1));
        QCOMPARE(text(QStringLiteral("[r.httpStatus, r.respStr()].join()")), QStringLiteral("200,ok"));
        if (index == 0)
            m_ext.run(post);
    }
}

// A File object gives a fragment its bytes; a device stands for the whole
// body of the next post or put, and a get forgets it.
void tst_VornHttpRequester::bodiesFromObjects()
{
    TestHttpPeer peer(okText);
    PostHost::writeFile(QStringLiteral("data/part.bin"), "file bytes");
    const QByteArray boundary = text(QStringLiteral("r.refreshBoundary()")).toLatin1();
    // The File object is open and at its start, and its bytes become the part, with no file name
    // unless one is given.
    m_ext.run(withPeer(QStringLiteral("var f = new File(); f.open('%1'); r.appendPostFrag(f, 'f'); r.post(URL, back);")
                           .arg(PostHost::path(QStringLiteral("data/part.bin"))),
                       peer));
    QTRY_COMPARE(peer.requests.size(), 1);
    QCOMPARE(peer.requests.at(0).body,
             "--" + boundary + "\r\nContent-Disposition: form-data; name=\"f\";\r\n\r\nfile bytes\r\n--" + boundary + "--\r\n");
    QTRY_COMPARE(text(QStringLiteral("done")), QStringLiteral("1"));
    // The requester gets a pointer to the buffer, so the buffer has to live until the request is
    // over. That is why done is awaited before the device is handed over again.
    QBuffer device;
    device.setData("from a device");
    QVERIFY(device.open(QIODevice::ReadOnly));
    requester()->setPostBody(&device);
    m_ext.run(withPeer(QStringLiteral("r.put(URL, back);"), peer));
    QTRY_COMPARE(peer.requests.size(), 2);
    QCOMPARE(peer.requests.at(1).body, QByteArray("from a device"));
    QTRY_COMPARE(text(QStringLiteral("done")), QStringLiteral("2"));
    requester()->setPostBody(&device);
    // Setting done to 0 after the call works because the callback can't run before the event loop
    // does.
    m_ext.run(withPeer(QStringLiteral("r.get(URL, back); done = 0;"), peer));
    QTRY_COMPARE(text(QStringLiteral("done")), QStringLiteral("1"));
    m_ext.run(withPeer(QStringLiteral("r.post(URL, back);"), peer));
    QTRY_COMPARE(peer.requests.size(), 4);
    // The get() dropped the device, so this post falls back to the form with the part added at the
    // start. It is the fourth request, after the post, the put and the get.
    QVERIFY(peer.requests.at(3).body.endsWith(boundary + "--\r\n"));
}

void tst_VornHttpRequester::chunkedAnswer()
{
    // The header behind Transfer-Encoding shows that leaving that line out does not lose the ones
    // after it.
    TestHttpPeer peer([](const TestHttpPeer::Request&) {
        return QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\nX-After: 1\r\n\r\n"
                          "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n");
    });
    m_ext.run(withPeer(QStringLiteral("r.get(URL, back);"), peer));
    QTRY_COMPARE(text(QStringLiteral("done")), QStringLiteral("1"));
    // The chunks of 5 and 6 bytes arrive joined, without their size lines, and this is why the
    // header text below no longer mentions the chunked transfer.
    QCOMPARE(text(QStringLiteral("r.respStr()")), QStringLiteral("hello world"));
    QCOMPARE(text(QStringLiteral("r.header")), QStringLiteral("Content-Type: text/plain\r\nX-After: 1\r\n"));
    QCOMPARE(text(QStringLiteral("Object.keys(r.rawHeaders()).join()")), QStringLiteral("ContentType,XAfter"));
}

void tst_VornHttpRequester::longAnswerEndsWithAnError_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<qint64>("bodySize");
    // Announces one byte more than is kept but sends 16, so the refusal has to come from the
    // length in the header alone.
    QTest::newRow("announced") << QByteArray("Content-Length: %1\r\n")
                                      .replace("%1", QByteArray::number(VornHttpRequester::kMaxAnswerBytes + 1))
                               << qint64(16);
    // Gives no length and really sends one byte too many, so the requester has to count what it
    // receives.
    QTest::newRow("until the close") << QByteArray("Connection: close\r\n") << VornHttpRequester::kMaxAnswerBytes + 1;
}

// An answer longer than the requester keeps is refused, not kept in part
// nor reported as success, and the requester takes the next request.
void tst_VornHttpRequester::longAnswerEndsWithAnError()
{
    QFETCH(QByteArray, head);
    QFETCH(qint64, bodySize);
    // The function reads head and bodySize by reference; they are declared before the peer and so
    // outlive it.
    TestHttpPeer peer([&](const TestHttpPeer::Request&) {
        return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n" + head + "\r\n" + QByteArray(int(bodySize), 'x');
    });
    // The time limit is switched off, as a slow transfer of this size could otherwise end with a
    // timeout instead of the error wanted here.
    m_ext.run(withPeer(QStringLiteral("r.timeout = 0; r.get(URL, back);"), peer));
    QTRY_COMPARE_WITH_TIMEOUT(text(QStringLiteral("done")), QStringLiteral("1"), 30000);
    // The 299 is QNetworkReply::UnknownContentError. The bytes that did arrive are thrown away, so
    // the length is 0.
    QCOMPARE(text(QStringLiteral("[r.error, r.errorString, r.respByteArr().length, r.isBusy].join()")),
             QStringLiteral("299,ответ длиннее 268435456 байт,0,false"));
    QVERIFY(m_ext.logHas(QStringLiteral("ответ длиннее 268435456 байт: ") + peer.url(QStringLiteral("/"))));
    TestHttpPeer small(okText);
    m_ext.run(withPeer(QStringLiteral("r.get(URL, back);"), small));
    QTRY_COMPARE(text(QStringLiteral("done")), QStringLiteral("2"));
    QCOMPARE(text(QStringLiteral("[r.error, r.respStr()].join()")), QStringLiteral("0,ok"));
}

void tst_VornHttpRequester::statusAndHeaderMap()
{
    TestHttpPeer peer([](const TestHttpPeer::Request&) {
        return answer("404 Not Found", "Content-Type: text/plain\r\nLast-Modified: Tue, 15 Nov 1994 08:12:31 GMT\r\n",
                      QByteArray(1234, 'x'));
    });
    m_ext.run(withPeer(QStringLiteral("r.get(URL, back);"), peer));
    QTRY_COMPARE(text(QStringLiteral("done")), QStringLiteral("1"));
    // The Status line stands behind the first header, which is Content-Type in this answer.
    QCOMPARE(text(QStringLiteral("r.header.split('\\r\\n')[1]")), QStringLiteral("Status: 404"));
    QCOMPARE(text(QStringLiteral("var h = r.rawHeaders(); [h.Status, typeof h.Status, h.ContentLength, typeof h.ContentLength,"
                                 " h.ContentType].join()")),
             QStringLiteral("404,number,1234,number,text/plain"));
    // The 203 is QNetworkReply::ContentNotFoundError: a 404 counts as an error, yet the body and
    // headers can still be read. The year comes from Last-Modified.
    QCOMPARE(text(QStringLiteral("[r.httpStatus, r.error, r.hlenght, r.hdatetime.getUTCFullYear()].join()")),
             QStringLiteral("404,203,1234,1994"));
    QCOMPARE(text(QStringLiteral("r.respByteArr().length + typeof r.respByteArr()")), QStringLiteral("1234object"));
}

void tst_VornHttpRequester::jsonAnswer_data()
{
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QString>("result");
    QTest::newRow("exactly application/json") << QByteArray("application/json") << "object 2";
    // Only the bare type is parsed. With a parameter behind it respObj() gives the text, which has
    // no property a, hence undefined.
    QTest::newRow("with a charset") << QByteArray("application/json; charset=utf-8") << "string undefined";
}

void tst_VornHttpRequester::jsonAnswer()
{
    QFETCH(QByteArray, type);
    QFETCH(QString, result);
    TestHttpPeer peer([type](const TestHttpPeer::Request&) {
        return answer("200 OK", "Content-Type: " + type + "\r\n", "{\"a\":2}");
    });
    m_ext.run(withPeer(QStringLiteral("r.get(URL, back);"), peer));
    QTRY_COMPARE(text(QStringLiteral("done")), QStringLiteral("1"));
    QCOMPARE(text(QStringLiteral("typeof r.respObj() + ' ' + r.respObj().a")), result);
}

void tst_VornHttpRequester::timeLimit()
{
    TestHttpPeer peer([](const TestHttpPeer::Request&) { return QByteArray(); });
    // 500 is the smallest limit that is kept; a lower one would switch the limit off and this test
    // would never see a timeout.
    m_ext.run(withPeer(QStringLiteral("r.timeout = 500; r.get(URL, back);"), peer));
    QTRY_COMPARE(text(QStringLiteral("done")), QStringLiteral("1"));
    // A timeout is told apart from an abort by the script: isCanceled stays false, and the error
    // is 4, QNetworkReply::TimeoutError, where abort() leaves 5.
    QCOMPARE(text(QStringLiteral("[r.isTimeout, r.isCanceled, r.error, r.isBusy].join()")),
             QStringLiteral("true,false,4,false"));
}

void tst_VornHttpRequester::timeoutSetting_data()
{
    QTest::addColumn<int>("written");
    QTest::addColumn<int>("read");
    // A value that is too small does not become 500 but 0, which means no limit.
    QTest::newRow("below 500 switches it off") << 499 << 0;
    QTest::newRow("negative") << -1 << 0;
    QTest::newRow("500") << 500 << 500;
}

void tst_VornHttpRequester::timeoutSetting()
{
    QFETCH(int, written);
    QFETCH(int, read);
    QCOMPARE(text(QStringLiteral("r.timeout = %1; r.timeout").arg(written)), QString::number(read));
}

void tst_VornHttpRequester::abortWhileBusy()
{
    // With nothing running there is nothing to stop, so the answer is false and no end is
    // reported.
    QCOMPARE(text(QStringLiteral("r.abort()")), QStringLiteral("false"));
    TestHttpPeer peer([](const TestHttpPeer::Request&) { return QByteArray(); });
    m_ext.run(withPeer(QStringLiteral("r.get(URL);"), peer));
    QTRY_COMPARE(peer.requests.size(), 1);
    QCOMPARE(text(QStringLiteral("r.abort()")), QStringLiteral("true"));
    // No callback was given, so abort() reports the end through the finished signal, and does so
    // before it returns.
    QCOMPARE(text(QStringLiteral("[r.isCanceled, r.isBusy, finished].join()")), QStringLiteral("true,false,1"));
}

void tst_VornHttpRequester::basicChallenge()
{
    const QByteArray expected = "Basic " + QByteArray("user:secret").toBase64();
    // Answers with a challenge until the right credentials come, so the requester must repeat the
    // request with them by itself.
    TestHttpPeer peer([expected](const TestHttpPeer::Request& request) {
        if (request.header("Authorization") != expected)
            return answer("401 Unauthorized", "WWW-Authenticate: Basic realm=\"test\"\r\n", "no");
        return answer("200 OK", "Content-Type: text/plain\r\n", "welcome");
    });
    m_ext.run(withPeer(QStringLiteral("r.user = 'user'; r.password = 'secret'; r.get(URL, back);"), peer));
    QTRY_COMPARE(text(QStringLiteral("done")), QStringLiteral("1"));
    QCOMPARE(text(QStringLiteral("[r.httpStatus, r.respStr()].join()")), QStringLiteral("200,welcome"));
    // The last request is looked at because the first may have gone out without credentials. The
    // script sees one end of the call and not the 401 in between.
    QCOMPARE(peer.requests.last().header("Authorization"), expected);
}

void tst_VornHttpRequester::wrongCredentialsEnd()
{
    // Refuses whatever it is offered, so a requester that kept offering the same password would go
    // round without end.
    TestHttpPeer peer([](const TestHttpPeer::Request&) {
        return answer("401 Unauthorized", "WWW-Authenticate: Basic realm=\"test\"\r\n", "no");
    });
    m_ext.run(withPeer(QStringLiteral("r.user = 'user'; r.password = 'wrong'; r.get(URL, back);"), peer));
    QTRY_COMPARE(text(QStringLiteral("done")), QStringLiteral("1"));
    // The 401 reaches the script once the credentials have failed. The 204 is
    // QNetworkReply::AuthenticationRequiredError.
    QCOMPARE(text(QStringLiteral("[r.httpStatus, r.error].join()")), QStringLiteral("401,204"));
    QVERIFY(peer.requests.size() <= 2);
}

void tst_VornHttpRequester::traceMasksCredentials()
{
    TestHttpPeer peer(okText);
    m_ext.run(withPeer(QStringLiteral("r.traceLog = true; r.password = 'pw-secret';"
                                      "r.addExtHeader('Authorization', 'Basic c2VjcmV0'); r.setPostBody('body text');"
                                      "r.post(URL, true, back);"),
                       peer));
    QTRY_COMPARE(text(QStringLiteral("done")), QStringLiteral("1"));
    // The masking concerns the log alone; the peer must get the real value.
    QCOMPARE(peer.requests.at(0).header("Authorization"), QByteArray("Basic c2VjcmV0"));
    const QString log = m_ext.logSince();
    QVERIFY(log.contains(QStringLiteral("трассировка включена")));
    QVERIFY2(log.contains(QStringLiteral("Authorization: **************")), qPrintable(log));
    QVERIFY(log.contains(QStringLiteral("postBody\nbody text")));
    // The credentials must not appear in any line of the log, neither as the header's text nor as
    // the password property, while the body is logged as it is.
    QVERIFY(!log.contains(QStringLiteral("c2VjcmV0")));
    QVERIFY(!log.contains(QStringLiteral("pw-secret")));
}

void tst_VornHttpRequester::refusedConnection()
{
    // Gives a port on which nothing listens, so the connection is refused at once and no timeout
    // is needed.
    const FreeTcpPort closed;
    QVERIFY(closed.port() != 0);
    m_ext.run(QStringLiteral("r.get('http://127.0.0.1:%1/', back);").arg(closed.port()));
    QTRY_COMPARE(text(QStringLiteral("done")), QStringLiteral("1"));
    // The 1 is QNetworkReply::ConnectionRefusedError, and without an answer the status is 0.
    QCOMPARE(text(QStringLiteral("[r.error, r.httpStatus].join()")), QStringLiteral("1,0"));
    m_ext.run(QStringLiteral("r.get('nothing at all', back);"));
    QTRY_COMPARE(text(QStringLiteral("done")), QStringLiteral("2"));
    // The text has no scheme, which gives QNetworkReply::ProtocolUnknownError. The callback still
    // runs, so a script need not handle bad addresses separately.
    QCOMPARE(text(QStringLiteral("r.error")), QStringLiteral("301"));
}

void tst_VornHttpRequester::completionWithoutReply()
{
    // Calls the slot by name with a null reply. The requester must end the call with an error and
    // the finished signal instead of using the pointer.
    QVERIFY(QMetaObject::invokeMethod(requester(), "slotFinished", Q_ARG(QNetworkReply*, nullptr)));
    QCOMPARE(text(QStringLiteral("[r.error, r.errorString, finished].join()")), QStringLiteral("983042,Bad reply,1"));
    QVERIFY(m_ext.logHas(QStringLiteral("Bad reply")));
}

void tst_VornHttpRequester::deletedWhileBusy()
{
    TestHttpPeer peer([](const TestHttpPeer::Request&) { return QByteArray(); });
    m_ext.run(withPeer(QStringLiteral("r.get(URL, back);"), peer));
    // Makes sure that the request is really under way, so that the delete meets an open reply.
    QTRY_COMPARE(peer.requests.size(), 1);
    delete requester();
    // Deleting the object must drop the callback, as the script would otherwise be called for a
    // requester that no longer exists.
    QCOMPARE(text(QStringLiteral("done")), QStringLiteral("0"));
}

void tst_VornHttpRequester::urlProperty()
{
    QCOMPARE(text(QStringLiteral("r.url = 'http://a.example:8080/x?y=1'; String(r.url)")),
             QStringLiteral("Url('http://a.example:8080/x?y=1')"));
    QCOMPARE(text(QStringLiteral("r.url = {url: 'https://b.example/'}; r.url.url")), QStringLiteral("https://b.example/"));
    // A value that is neither text nor an object with a url is ignored, so the address from the
    // line above stays.
    QCOMPARE(text(QStringLiteral("r.url = 5; r.url.url")), QStringLiteral("https://b.example/"));
    // The copy keeps its address while r.url changes, so what a script reads is a value of its own
    // and not a view of the requester.
    QCOMPARE(text(QStringLiteral("var copy = r.url; r.url = 'http://c/'; r.url = copy; r.url.url")),
             QStringLiteral("https://b.example/"));
    // Every read makes a new object, so scripts have to compare the url texts and not the objects.
    QCOMPARE(text(QStringLiteral("r.url === r.url")), QStringLiteral("false"));
    // The address keeps the form it was written in; just hostIDNA() gives the host in readable
    // letters.
    QCOMPARE(text(QStringLiteral("r.url = 'http://xn--mller-kva.de/'; r.url.url + ',' + r.url.hostIDNA()")),
             QStringLiteral("http://xn--mller-kva.de/,müller.de"));
}

void tst_VornHttpRequester::answerAsBytesOfAnObject()
{
    m_ext.run(QStringLiteral("r.asinc = false; r.get('%1');").arg(hostUrl(QStringLiteral("/web/text"))));
    // The requester hands its answer to other objects as bytes: the ten values spell "hello host".
    // The synchronous call above makes sure they are there.
    QCOMPARE(text(QStringLiteral("jsext.printHex(r)")), QStringLiteral("0x68 0x65 0x6C 0x6C 0x6F 0x20 0x68 0x6F 0x73 0x74"));
    QCOMPARE(text(QStringLiteral("r.respArr().length")), QStringLiteral("10"));
}

VORN_POST_TEST_MAIN(tst_VornHttpRequester)
#include "tst_vornhttprequester.moc"
