/*
 * Drives a Vorn HTTP connection and compares what it writes with literal answers. A test either
 * hands a callback to the host's exchange(), often through answerScript(), which runs a script
 * with the connection as its global "http", or sets the host's onResponse and talks through a
 * RawHttpClient, which allows several requests on one connection. Answers holding times are
 * normalized first, so that expected() can describe them with fixed marks such as DATE and T.
 * Host, post and folder are made anew by init() and shared through the members, while the idle
 * time is static and has to be put back by cleanup().
 */
#include <QtTest>

#include "httphoststandin.h"
#include "rawhttpclient.h"
#include "vornhttpresponse.h"
#include "vornprocess.h"
#include "vornversion.h"

// Every kind of answer, byte for byte, as a script writes it through the
// global "http" of its post.
class tst_VornHttpAnswer : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls init() and cleanup() around each test function, and for a test with data
    // around each row, so rows share no host, post or files.
    void init();
    void cleanup();
    // Qt Test pairs a test with its rows by the suffix _data, so both names have to change
    // together. The _data function runs before init(), which means it cannot use m_host, m_post or
    // m_dir; rows that need a path name it in the script and the test fills it in.
    void statusTexts_data();
    void statusTexts();
    void generatedSecondsAsQtWritesThem();
    void httpDates_data();
    void httpDates();
    void staticCacheLinesAWeekApart();
    void scriptAnswers_data();
    void scriptAnswers();
    void answerDetachesFromPost();
    void secondAnswerWritesNothing();
    void secondRespFullWritesAgain();
    void answersBeyondTheSendBufferArriveWhole_data();
    void answersBeyondTheSendBufferArriveWhole();
    void bodyPropertiesAreWriteOnly();
    void cookieGoesWithOneAnswer();
    void dropAliveCloses();
    void headerValuesCannotSplit_data();
    void headerValuesCannotSplit();
    void preflight_data();
    void preflight();
    void deleteIsRefusedAndConnectionStays();
    void devToolsProbe();
    void fileAnswer();
    void fileNotModified();
    void fileRanges_data();
    void fileRanges();
    void closedRangeOverSeveralPieces();
    void fileOptions_data();
    void fileOptions();
    void fileRefusals_data();
    void fileRefusals();
    void largeFileInPieces_data();
    void largeFileInPieces();
    void contentTypeFollowsTheFile();
    void fileOutlastsIdleTime();
    void dropAliveDuringFileWritesNoSecondAnswer();
    void noCacheStamp();
    void templateAnswer();

private:
    QByteArray answerScript(const QByteArray& request, const QString& script);
    // Static because the _data functions call it while the members are not yet set up.
    static QByteArray expected(QByteArray text);
    QString writeFile(const QString& name, const QByteArray& content);

    HttpHostStandIn* m_host = nullptr;
    HttpPostStandIn* m_post = nullptr;
    QTemporaryDir* m_dir = nullptr;
    // Text of the exception a script ended with, empty if it ran through. Set by answerScript(),
    // which does not clear it; only init() does.
    QString m_scriptError;
};

namespace {

// A complete head without a body. HTTP/1.1 without a Connection line keeps the connection open,
// which is why the script answers below can carry Connection: Keep-Alive.
const char s_get[] = "GET /p1/x HTTP/1.1\r\nHost: h\r\n\r\n";

}  // namespace

void tst_VornHttpAnswer::init()
{
    m_host = new HttpHostStandIn;
    // A check that fails inside init() makes Qt Test skip the test function, so no test goes on
    // with a host that does not listen.
    QVERIFY(m_host->addListener());
    m_post = new HttpPostStandIn(m_host);
    m_dir = new QTemporaryDir;
    // One test object serves the whole run, so an error from the test before would still be here.
    m_scriptError.clear();
}

void tst_VornHttpAnswer::cleanup()
{
    // The host goes before the folder, because the folder's destructor removes the files the host
    // has been serving.
    delete m_host;
    delete m_dir;
    // The idle time belongs to the class and outlives the host. fileOutlastsIdleTime() sets it to
    // 150, and without this line later tests would run with that short time.
    VornHttpConnection::setIdleTimeoutMs(120000);
}

// Puts a file into the test's own folder and returns its full path. An existing file is truncated,
// so a second call with the same name replaces the content. The local QFile closes on return,
// which flushes the bytes before anything reads the path.
QString tst_VornHttpAnswer::writeFile(const QString& name, const QByteArray& content)
{
    const QString path = m_dir->filePath(name);
    // A name may hold a folder, as "dir/index.htm" does, and open() does not create missing
    // folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return path;
}

// {S} the Server line and {Y} the system block (the client is local), {N} the
// no-cache block, {L} the length of the body after the blank line.
QByteArray tst_VornHttpAnswer::expected(QByteArray text)
{
    text.replace("{S}", "Server: " VORN_VERSION_BANNER "\r\n");
    text.replace("{Y}", VornProcess::systemText().toUtf8());
    // DATE stands where normalized() puts it, so text with this block can match only an answer
    // that was normalized.
    text.replace("{N}", "Expires: DATE GMT\r\nCache-Control: no-cache, must-revalidate\r\nPragma: no-cache\r\n");
    // Measured after the other marks are filled in, since they change where the head ends. {L}
    // itself sits in the head, so its own width counts in neither number: for a body "hi" the
    // difference is 2 whatever the head holds. The count is in bytes, as Content-Length needs it,
    // not in characters.
    const int bodyAt = text.indexOf("\r\n\r\n") + 4;
    text.replace("{L}", QByteArray::number(text.size() - bodyAt));
    return text;
}

// Sends the request and lets the script answer it: the callback ties the connection to the post,
// publishes it as "http" in the post's engine and evaluates the script there. The engine lives as
// long as m_post, so variables the script sets on the global object can be read after the exchange
// has ended.
QByteArray tst_VornHttpAnswer::answerScript(const QByteArray& request, const QString& script)
{
    return RawHttpClient::normalized(m_host->exchange(request, [this, script](VornHttpConnection* c) {
        c->setPost(m_post);
        QScriptEngine& engine = m_post->engine;
        // newQObject() leaves ownership with Qt by default, so the script engine's garbage
        // collector does not delete the connection.
        engine.globalObject().setProperty("http", engine.newQObject(c));
        const QScriptValue result = engine.evaluate(script);
        // After a throw, evaluate() returns the error object, and its text is kept for the test to
        // compare. Nothing is raised here, so a test has to look at m_scriptError itself.
        if (engine.hasUncaughtException())
            m_scriptError = result.toString();
    }));
}

// The texts have no common form: some give the English reason with the Russian one in parentheses,
// with or without quotation marks, others only Russian. The number always leads in these rows,
// also for a code the table does not know.
void tst_VornHttpAnswer::statusTexts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("404") << 404 << QString::fromUtf8("404 Not Found («не найдено»)");
    QTest::newRow("303 plain parentheses") << 303 << QString::fromUtf8("303 See Other (смотреть другое)");
    QTest::newRow("306") << 306 << QString::fromUtf8("306 — зарезервировано (код использовался только в ранних спецификациях)");
    QTest::newRow("499") << 499 << QString::fromUtf8("499 Используется Nginx, когда клиент закрывает соединение до получения ответа");
    QTest::newRow("431 for oversized heads") << 431 << QString::fromUtf8("431 Request Header Fields Too Large («поля заголовка слишком велики»)");
    QTest::newRow("unknown") << 999 << QString::fromUtf8("999 Неизвестный код ошибки");
}

void tst_VornHttpAnswer::statusTexts()
{
    QFETCH(int, code);
    QTEST(VornHttpResponse::statusText(code), "text");
}

// The fast form must give the very text Qt's shortest form gives, at every
// digit count and past the range it covers.
void tst_VornHttpAnswer::generatedSecondsAsQtWritesThem()
{
    // The values sit on both sides of each change in digit count, where a hand-written form would
    // slip. Six significant digits are the limit: 1234567 ms is 1234.567 s and comes out as
    // 1234.57, 1000001 ms loses its last digit and gives 1000, and 98765432101 ms needs an
    // exponent, 9.87654e+07. -1 checks a negative time.
    QList<qint64> samples{0, 1, 9, 10, 99, 100, 999, 1000, 1001, 1010, 1100, 9999, 10000, 99999, 100000,
                          999999, 1000000, 1000001, 1234567, 98765432101LL, -1};
    // 997 shares no factor with 1000, so the first thousand steps go through all values of the
    // last three digits, and with them all patterns of trailing zeros that have to be dropped.
    for (qint64 ms = 0; ms < 1000000; ms += 997)
        samples << ms;
    for (qint64 ms : samples)
        QCOMPARE(VornHttpResponse::secondsText(ms), QString::number(double(ms) / 1000.0, 'g', 6));
}

// The texts end without GMT: httpDate() gives only the date and time, and the zone name is written
// by the header line that uses it.
void tst_VornHttpAnswer::httpDates_data()
{
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("text");
    QTest::newRow("epoch") << QDateTime::fromMSecsSinceEpoch(0, Qt::UTC) << "Thu, 01 Jan 1970 00:00:00";
    QTest::newRow("leap day, last millisecond") << QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999), Qt::UTC)
                                                << "Thu, 29 Feb 2024 23:59:59";
    // Half a second before the epoch belongs to the second 23:59:59. Dividing -500 by 1000 with
    // rounding toward zero would give second 0 and so the wrong day.
    QTest::newRow("before the epoch") << QDateTime::fromMSecsSinceEpoch(-500, Qt::UTC) << "Wed, 31 Dec 1969 23:59:59";
    // Midnight at three hours east of UTC is 21:00 of the day before, so the day, month and year
    // must all be taken after the conversion to UTC.
    QTest::newRow("other zone") << QDateTime(QDate(2026, 1, 1), QTime(0, 0), QTimeZone(3 * 3600))
                                << "Wed, 31 Dec 2025 21:00:00";
    QTest::newRow("last four-digit year") << QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC)
                                          << "Fri, 31 Dec 9999 23:59:59";
    // The date part is taken from Qt's own C locale formatting, so this row asks for the same year
    // padding as Qt gives for a year below 1000.
    QTest::newRow("three-digit year") << QDateTime(QDate(999, 3, 1), QTime(1, 2, 3), Qt::UTC)
                                      << QLocale::c().toString(QDate(999, 3, 1), QStringLiteral("ddd, dd MMM yyyy"))
                                             + " 01:02:03";
}

void tst_VornHttpAnswer::httpDates()
{
    QFETCH(QDateTime, time);
    QTEST(VornHttpResponse::httpDate(time), "text");
}

// An answer without a file time is valid from now for a week.
void tst_VornHttpAnswer::staticCacheLinesAWeekApart()
{
    // Builds the head on the response alone, without a connection. The null file time makes it use
    // the present moment, which the test can only bracket between two clock readings.
    VornHttpResponse response;
    const QDateTime before = QDateTime::currentDateTimeUtc();
    response.setContentTypeHead(QStringLiteral("text/html"), false, QDateTime(), VornHttpResponse::Context());
    const QDateTime after = QDateTime::currentDateTimeUtc();
    const QRegularExpression lines(QStringLiteral("\r\nLast-Modified: (.+) GMT\r\nExpires: (.+) GMT\r\n"));
    const QRegularExpressionMatch match = lines.match(QString::fromLatin1(response.head()));
    QVERIFY2(match.hasMatch(), response.head().constData());
    // Parsed with the C locale, because the day and month names are English whatever the locale of
    // the machine.
    const QString form = QStringLiteral("ddd, dd MMM yyyy hh:mm:ss");
    QDateTime modified = QLocale::c().toDateTime(match.captured(1), form);
    QDateTime expires = QLocale::c().toDateTime(match.captured(2), form);
    // The parsed value is taken as local time. setTimeSpec() only relabels the same clock fields
    // as UTC; a conversion would shift them by the machine's offset.
    modified.setTimeSpec(Qt::UTC);
    expires.setTimeSpec(Qt::UTC);
    // Compared in whole seconds, as the header holds no more. With a start at 12:00:00.900 the
    // header says 12:00:00, which would look earlier than the start if milliseconds counted.
    QVERIFY(modified.toSecsSinceEpoch() >= before.toSecsSinceEpoch());
    QVERIFY(modified.toSecsSinceEpoch() <= after.toSecsSinceEpoch());
    // 7 * 86400 is 604800 seconds. The exact match needs both lines to come from one reading of
    // the clock.
    QCOMPARE(modified.secsTo(expires), qint64(7 * 86400));
}

void tst_VornHttpAnswer::scriptAnswers_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QByteArray>("answer");

    // Shared by the respError rows and by the last row, where a faulty head turns into an error
    // answer. The order of the lines is part of the check, here and in the other rows.
    const QByteArray error = "Cache-Control: no-store\r\nContent-Length: {L}\r\nContent-Type: text/plain; charset=UTF-8\r\n"
                             "Connection: Keep-Alive\r\nGenerated-Time: T sec\r\n{Y}\r\n";
    QTest::newRow("respError") << "http.respError(404)"
                               << expected("HTTP/1.1 404 Error\r\n{S}" + error + QString::fromUtf8("404 Not Found («не найдено»)\r\n").toUtf8());
    // The body is the status text, a line break and the description; without a description the
    // line break still stays. Here {L} becomes 52, though the body has only 32 characters, because
    // each Cyrillic letter takes two bytes in UTF-8.
    QTest::newRow("respError unknown code") << "http.respError(999, 'desc')"
                                            << expected("HTTP/1.1 999 Error\r\n{S}" + error
                                                        + QString::fromUtf8("999 Неизвестный код ошибки\r\ndesc").toUtf8());
    // The status line has no reason text but keeps the space after 401, which the byte comparison
    // insists on. The system block is absent here and in the redirect.
    QTest::newRow("respAuthenticate") << "http.respAuthenticate()"
                                      << expected("HTTP/1.1 401 \r\n{S}Cache-Control: no-store\r\nContent-Length: 0\r\n"
                                                  "WWW-Authenticate: Basic realm=\"Vorn v.2 Authenticating\"\r\n"
                                                  "Generated-Time: T sec\r\nConnection: Keep-Alive\r\n\r\n");
    QTest::newRow("respRedirect") << "http.respRedirect('/next?a=1')"
                                  << expected("HTTP/1.1 303 Redirect\r\n{S}Location: /next?a=1\r\nContent-Length: 0\r\n"
                                              "Generated-Time: T sec\r\n\r\n");
    const QByteArray ok = "HTTP/1.1 200 OK\r\n{S}Content-Length: {L}\r\n";
    QTest::newRow("respPlainText") << "http.respPlainText('hi')"
                                   << expected(ok + "Content-Type: text/plain; charset=UTF-8\r\n{N}Connection: Keep-Alive\r\n"
                                                    "Generated-Time: T sec\r\n{Y}\r\nhi");
    QTest::newRow("respJSON object") << "http.respJSON({a: 1, b: [true]})"
                                     << expected(ok + "Content-Type: application/json; charset=UTF-8\r\n{N}Connection: Keep-Alive\r\n"
                                                      "Generated-Time: T sec\r\n{Y}\r\n{\"a\":1,\"b\":[true]}");
    QTest::newRow("respJSON with space") << "http.respJSON({a: 1}, null, 1)"
                                         << expected(ok + "Content-Type: application/json; charset=UTF-8\r\n{N}Connection: Keep-Alive\r\n"
                                                          "Generated-Time: T sec\r\n{Y}\r\n{\n \"a\": 1\n}");
    // A string counts as finished JSON and goes out as it is. Serializing it again would give the
    // quoted text "[1]" instead of an array.
    QTest::newRow("respJSON string") << "http.respJSON('[1]')"
                                     << expected(ok + "Content-Type: application/json; charset=UTF-8\r\n{N}Connection: Keep-Alive\r\n"
                                                      "Generated-Time: T sec\r\n{Y}\r\n[1]");
    // Called without a value, respJSON() sends the body set before and adds only the JSON head.
    QTest::newRow("respJSON body set before") << "http.setBody('{}'); http.respJSON()"
                                              << expected(ok + "Content-Type: application/json; charset=UTF-8\r\n{N}Connection: Keep-Alive\r\n"
                                                               "Generated-Time: T sec\r\n{Y}\r\n{}");
    // With false as second argument the no-cache block gives way to Last-Modified and Expires.
    // Their values are normalized to DATE, so this row checks that the lines are there, not which
    // time they hold; staticCacheLinesAWeekApart() looks at the values for an answer without a
    // file time.
    QTest::newRow("static content type") << "http.bodyStr = 'x'; http.respContentType('text/css', false, new Date(2020, 0, 1))"
                                         << expected(ok + "Content-Type: text/css; charset=UTF-8\r\nLast-Modified: DATE GMT\r\n"
                                                          "Expires: DATE GMT\r\nConnection: Keep-Alive\r\nGenerated-Time: T sec\r\n{Y}\r\nx");
    QTest::newRow("disposition") << "http.contentName = 'a.txt'; http.saveToDisk = true; http.respPlainText('z')"
                                 << expected(ok + "Content-Type: text/plain; charset=UTF-8\r\n{N}"
                                                  "Content-Disposition: form-data; filename=\"a.txt\"\r\nConnection: Keep-Alive\r\n"
                                                  "Generated-Time: T sec\r\n{Y}\r\nz");
    // Spaces are cut at both ends of a line but kept inside it, so "X-A :  1" stays as written. A
    // line without a colon is dropped, and text from a line break on is cut, so X-C never reaches
    // the head.
    QTest::newRow("extra headers") << "http.addExtHeader('  X-A :  1 '); http.addExtHeader('no colon'); "
                                      "http.addExtHeader('X-B: 2\\nX-C: 3'); http.respPlainText('e')"
                                   << expected(ok + "Content-Type: text/plain; charset=UTF-8\r\n{N}Connection: Keep-Alive\r\n"
                                                    "Generated-Time: T sec\r\n{Y}X-A :  1\r\nX-B: 2\r\n\r\ne");
    // The number and reason from Status move into the status line, and the Status line stays as
    // well. Content-Length and Server given by the script are dropped in favour of the
    // connection's own: 99 becomes 4, the size of "body".
    QTest::newRow("cgi header") << "http.setBody('body'); http.setHeader('Status: 404 Not Found\\r\\nContent-type: text/html\\r\\n"
                                   "Content-Length: 99\\r\\nServer: other\\r\\n\\r\\n')"
                                << expected("HTTP/1.1 404 Not Found\r\n{S}Content-Length: 4\r\nStatus: 404 Not Found\r\n"
                                            "Content-type: text/html\r\nGenerated-Time: T sec\r\nConnection: Keep-Alive\r\n{Y}\r\nbody");
    QTest::newRow("cgi header without status") << "http.setBody('b'); http.setHeader('Content-type: text/plain')"
                                               << expected("HTTP/1.1 200 OK\r\n{S}Content-Length: 1\r\nContent-type: text/plain\r\n"
                                                           "Generated-Time: T sec\r\nConnection: Keep-Alive\r\n{Y}\r\nb");
    // The given line is dropped here too. The Content-Length in the answer is the connection's
    // own, counted from the body "b", and only happens to have the same value.
    QTest::newRow("cgi header of dropped lines only") << "http.setBody('b'); http.setHeader('Content-Length: 1\\r\\n')"
                                                      << expected("HTTP/1.1 200 OK\r\n{S}Content-Length: 1\r\nGenerated-Time: T sec\r\n"
                                                                  "Connection: Keep-Alive\r\n{Y}\r\nb");
    // respFull() sends its bytes untouched, without a Server line or time, so there are no marks
    // to fill in.
    QTest::newRow("respFull") << "http.respFull('HTTP/1.1 200 OK\\r\\nContent-Length: 1\\r\\n\\r\\nZ')"
                              << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nZ");
    // The no-cache block and the Server line go in after the last given header and before the
    // blank line, so the given head must end with a blank line. The next row shows that a head
    // without one is answered with 500.
    QTest::newRow("respHeader") << "http.setBody('Z'); http.respHeader('HTTP/1.1 200 OK\\r\\nContent-Length: 1\\r\\n\\r\\n')"
                                << expected("HTTP/1.1 200 OK\r\nContent-Length: 1\r\n{N}{S}\r\nZ");
    QTest::newRow("respHeader without its blank line")
        << "http.respHeader('HTTP/1.1 200 OK')"
        << expected("HTTP/1.1 500 Error\r\n{S}" + error
                    + QString::fromUtf8("500 Internal Server Error («внутренняя ошибка сервера»)\r\n").toUtf8());
}

void tst_VornHttpAnswer::scriptAnswers()
{
    QFETCH(QString, script);
    QFETCH(QByteArray, answer);
    const QByteArray got = answerScript(s_get, script);
    // Checked first, so that a script that threw is reported with its own message and not as a
    // difference in bytes.
    QCOMPARE(m_scriptError, QString());
    QCOMPARE(QString::fromUtf8(got), QString::fromUtf8(answer));
}

void tst_VornHttpAnswer::answerDetachesFromPost()
{
    QPointer<VornHttpConnection> connection;
    answerScript(s_get, "http.respPlainText('x')");
    // value(0) gives null when the list is empty, and the QPointer turns null if the connection is
    // deleted, so the check after it covers both cases.
    connection = m_host->connections.value(0);
    QVERIFY(connection);
    // answerScript() gave the connection to the post. Once answered it must have the host as
    // parent again, and the post must have let go of it exactly once.
    QCOMPARE(connection->parent(), m_host);
    QCOMPARE(m_post->currentConnectionClears, 1);
    QVERIFY(connection->isFinished());
}

// After the first answer the further calls for the same request write nothing, respError()
// included. Two requests are sent because the second must again get an answer: the bar holds for
// one request, not for the connection.
void tst_VornHttpAnswer::secondAnswerWritesNothing()
{
    m_host->onResponse = [](VornHttpConnection* c) {
        c->respPlainText("first");
        c->respPlainText("second");
        c->respError(500);
    };
    RawHttpClient client(m_host->port());
    client.send("GET /a HTTP/1.1\r\n\r\nGET /b HTTP/1.1\r\n\r\n");
    QVERIFY(client.nextAnswer().endsWith("\r\n\r\nfirst"));
    QVERIFY(client.nextAnswer().endsWith("\r\n\r\nfirst"));
    // With both answers taken, a stray "second" or 500 would be left over here.
    QCOMPARE(client.pending(), QByteArray());
}

// The counterpart to secondAnswerWritesNothing(): respFull() is not held back by an earlier
// answer, so two calls for one request put two answers on the wire.
void tst_VornHttpAnswer::secondRespFullWritesAgain()
{
    m_host->onResponse = [](VornHttpConnection* c) {
        c->respFull(QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nA"));
        c->respFull(QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nB"));
    };
    RawHttpClient client(m_host->port());
    client.send("GET / HTTP/1.1\r\n\r\n");
    QVERIFY(client.nextAnswer().endsWith("A"));
    QVERIFY(client.nextAnswer().endsWith("B"));
}

void tst_VornHttpAnswer::answersBeyondTheSendBufferArriveWhole_data()
{
    QTest::addColumn<bool>("closing");
    QTest::newRow("kept") << false;
    QTest::newRow("closing after the last") << true;
}

// The system takes a part of a large answer at once, the socket the rest:
// the bytes and the order of pipelined answers stay, and a closing
// connection closes only after all of them.
void tst_VornHttpAnswer::answersBeyondTheSendBufferArriveWhole()
{
    QFETCH(bool, closing);
    const int large = 8 * 1024 * 1024;
    m_host->onResponse = [large](VornHttpConnection* c) {
        // The path names the fill: /a gives a body of 8 MiB of the letter a, /b the same of b, and
        // /small a single byte. Distinct letters make a mix-up of the large answers visible.
        const QString file = c->path().mid(1);
        c->respPlainText(file == QLatin1String("small") ? QStringLiteral("s") : QString(large, file.at(0)));
    };
    RawHttpClient client(m_host->port());
    // All three requests leave in one write, and only the last may ask for the close, as a close
    // after the first would end the connection before the others are answered.
    client.send(QByteArray("GET /a HTTP/1.1\r\n\r\nGET /small HTTP/1.1\r\n\r\nGET /b HTTP/1.1\r\n")
                + (closing ? "Connection: close\r\n" : "") + "\r\n");
    for (const QByteArray& body : {QByteArray(large, 'a'), QByteArray("s"), QByteArray(large, 'b')}) {
        // The blank line is part of the comparison, so a body that is one byte too long or too
        // short fails as well. Only the first 200 bytes go into the message, to keep 8 MiB out of
        // the log.
        const QByteArray answer = client.nextAnswer(30000);
        QVERIFY2(answer.endsWith("\r\n\r\n" + body), answer.left(200).constData());
    }
    QCOMPARE(client.pending(), QByteArray());
    if (closing)
        QVERIFY(client.waitClosed());
}

void tst_VornHttpAnswer::bodyPropertiesAreWriteOnly()
{
    // A var at the top level of a script becomes a property of the global object, which is how the
    // test reads "seen" after the exchange.
    answerScript(s_get, "http.bodyStr = 'y'; var seen = [http.bodyStr, http.getBodyStr(), http.bodySize, http.bodyArr];"
                        "http.respPlainText('ok')");
    const QScriptValue seen = m_post->engine.globalObject().property("seen");
    // Reading the property does not throw and does not give the body; it gives a text that names
    // the method to call. bodySize stays readable and counts the body, 1 for "y".
    QCOMPARE(seen.property(0).toString(), QString("writeOnly: call http.getBodyStr()"));
    QCOMPARE(seen.property(1).toString(), QString("y"));
    QCOMPARE(seen.property(2).toInt32(), 1);
    QCOMPARE(seen.property(3).toString(), QString("writeOnly: call http.getBodyArr()"));
}

void tst_VornHttpAnswer::cookieGoesWithOneAnswer()
{
    m_host->settings.liveTimeNotUseCookieSec = 600;
    // Only the first request sets a cookie. Both run on one connection, so a value kept past its
    // answer would show up in the second one.
    m_host->onResponse = [](VornHttpConnection* c) {
        if (c->path() == QLatin1String("/first"))
            c->setCookieForSend(QStringLiteral("s1"));
        c->respPlainText("ok");
    };
    RawHttpClient client(m_host->port());
    client.send("GET /first HTTP/1.1\r\nHost: h.example\r\n\r\nGET /second HTTP/1.1\r\nHost: h.example\r\n\r\n");
    const QByteArray first = RawHttpClient::normalized(client.nextAnswer());
    // The domain is the one from the request's Host line. The answer is normalized for the sake of
    // Expires, whose value depends on the clock.
    QVERIFY2(first.contains("\r\nSet-Cookie: name=s1; path=/; domain=h.example; Expires=DATE; HttpOnly; SameSite=strict\r\n"),
             first.constData());
    QVERIFY(!client.nextAnswer().contains("Set-Cookie"));
}

void tst_VornHttpAnswer::dropAliveCloses()
{
    // No answer is written before the drop, so dropAlive() itself has to send one: an empty 200
    // with Connection: close. Its status line ends right after the number, without the space the
    // 401 has.
    m_host->onResponse = [](VornHttpConnection* c) { c->dropAlive(); };
    RawHttpClient client(m_host->port());
    client.send("GET / HTTP/1.1\r\n\r\n");
    QCOMPARE(client.nextAnswer(), expected("HTTP/1.1 200\r\n{S}Content-Length: 0\r\nConnection: close\r\n\r\n"));
    QVERIFY(client.waitClosed());
}

// Each row takes a line break, as CR LF, CR or LF alone, into another value that ends up in the
// head. Whether the rest is cut or altered is left open; it must not start a line of its own.
void tst_VornHttpAnswer::headerValuesCannotSplit_data()
{
    QTest::addColumn<QString>("script");
    QTest::newRow("redirect location") << "http.respRedirect('/x\\r\\nSet-Cookie: evil=1')";
    QTest::newRow("disposition name") << "http.contentName = 'a\\r\\nSet-Cookie: evil=1'; http.respPlainText('x')";
    QTest::newRow("cookie value") << "http.cookieForSend = 'v\\r\\nSet-Cookie: evil=1'; http.respPlainText('x')";
    QTest::newRow("extra header with a carriage return") << "http.addExtHeader('X-A: 1\\rSet-Cookie: evil=1'); http.respPlainText('x')";
    QTest::newRow("content type") << "http.respContentType('text/plain\\r\\nSet-Cookie: evil=1')";
    QTest::newRow("cgi status") << "http.setBody('b'); http.setHeader('Status: 200 OK\\nSet-Cookie: evil=1\\r\\n')";
}

void tst_VornHttpAnswer::headerValuesCannotSplit()
{
    QFETCH(QString, script);
    const QByteArray answer = answerScript(s_get, script);
    const QByteArray head = answer.left(answer.indexOf("\r\n\r\n"));
    // Without a blank line indexOf() gives -1 and left() an empty head, so this also catches an
    // answer that never finished its head.
    QVERIFY2(!head.isEmpty(), answer.constData());
    QVERIFY2(!head.contains("\r\nSet-Cookie: evil"), head.constData());
    // Equal counts mean that each LF belongs to a CR LF pair, and the next line asks the same of
    // each CR. A lone CR in "X-A: 1" followed by more text would make the CR count one higher than
    // the pairs.
    QVERIFY(!head.contains('\n') || head.count('\n') == head.count("\r\n"));
    QVERIFY(!head.contains('\r') || head.count('\r') == head.count("\r\n"));
}

void tst_VornHttpAnswer::preflight_data()
{
    QTest::addColumn<QByteArray>("headers");
    QTest::addColumn<QByteArray>("answer");
    const QByteArray allowed = "HTTP/1.1 200 OK\r\nAccess-Control-Allow-Methods: OPTIONS, GET, POST\r\n"
                               "Access-Control-Allow-Headers: Accept, Accept-Encoding, Accept-Language, Content-Language, "
                               "Content-Type, Cookie, Host, Origin, Pragma, Referer, Set-Cookie, User-Agent";
    const QByteArray tail = "Connection: Keep-Alive\r\nContent-Length: 0\r\nContent-Type: text/plain\r\n"
                            "Vary: Accept-Encoding, Origin\r\n\r\n";
    // The requested header names are appended in capitalized form, and Content-Type appears twice
    // because it is already in the fixed list. For Chrome the result may be kept for 600 seconds,
    // for the other browser 21600. Without an Origin line there is no Access-Control-Allow-Origin.
    QTest::newRow("chrome without origin")
        << QByteArray("User-Agent: Mozilla/5.0 Chrome/120.0.0.0 Safari/537.36\r\n"
                      "Access-Control-Request-Headers: x-token, content-type\r\n")
        << allowed + ", X-Token, Content-Type\r\nAccess-Control-Max-Age: 600\r\n" + tail;
    QTest::newRow("other browser with origin")
        << QByteArray("User-Agent: Mozilla/5.0 Firefox/120.0\r\nOrigin: http://o.example\r\n")
        << allowed + "\r\nAccess-Control-Max-Age: 21600\r\nAccess-Control-Allow-Origin: http://o.example\r\n" + tail;
}

void tst_VornHttpAnswer::preflight()
{
    QFETCH(QByteArray, headers);
    RawHttpClient client(m_host->port());
    client.send("OPTIONS /any/path HTTP/1.1\r\n" + headers + "\r\n");
    QTEST(client.nextAnswer(), "answer");
    // The connection answers a preflight on its own; the host is not asked for a response.
    QCOMPARE(m_host->responses, 0);
}

// The refused method gets its 405 and the connection goes on, so the pipelined GET is still read
// and answered.
void tst_VornHttpAnswer::deleteIsRefusedAndConnectionStays()
{
    m_host->onResponse = [](VornHttpConnection* c) { c->respPlainText("after"); };
    RawHttpClient client(m_host->port());
    client.send("DELETE /x HTTP/1.1\r\n\r\nGET /y HTTP/1.1\r\n\r\n");
    QVERIFY(client.nextAnswer().startsWith("HTTP/1.1 405 Error\r\n"));
    QVERIFY(client.nextAnswer().endsWith("after"));
}

void tst_VornHttpAnswer::devToolsProbe()
{
    m_post->defDirs = "/srv/p1";
    m_host->sessionPosts.insert("sid", m_post);
    RawHttpClient client(m_host->port());
    // The session cookie picks the post whose folder is reported. It comes second in the Cookie
    // line, so the lookup must go past the first pair.
    client.send("GET /.well-known/appspecific/com.chrome.devtools.json HTTP/1.1\r\nCookie: a=b; name=sid\r\n\r\n");
    const QByteArray answer = client.nextAnswer();
    QString uuid = QString::fromLatin1(QCryptographicHash::hash("/srv/p1", QCryptographicHash::Md5).toHex());
    // The dashes go in from the right, so that an insertion does not move the places still to
    // come. The 32 hex digits become groups of 8, 4, 4, 4 and 12; from the left the places would
    // have to be 8, 13, 18 and 23.
    uuid.insert(20, '-').insert(16, '-').insert(12, '-').insert(8, '-');
    QVERIFY2(answer.endsWith("\r\n\r\n{\"workspace\":{\"root\":\"/srv/p1\",\"uuid\":\"" + uuid.toLatin1() + "\"}}"),
             answer.constData());
    QVERIFY(answer.contains("Content-Type: application/json; charset=UTF-8\r\n"));
    QCOMPARE(m_host->responses, 0);
}

void tst_VornHttpAnswer::fileAnswer()
{
    const QString path = writeFile("a.txt", "hello file");
    m_host->specialFiles.insert("stat@a.txt", path);
    const QByteArray answer = RawHttpClient::normalized(m_host->exchange(s_get, [](VornHttpConnection* c) {
        c->respFile("stat@a.txt");
    }));
    const QFileInfo info(path);
    // The tag is the MD4 of the file name and its modification time down to the millisecond, in
    // local time. It does not depend on the content, so a change that keeps the time keeps the
    // tag.
    const QString etag = QString::fromLatin1(
        QCryptographicHash::hash(QString("a.txt:%1").arg(info.lastModified().toString("yyyyMMddhhmmsszzz")).toLocal8Bit(),
                                 QCryptographicHash::Md4)
            .toHex());
    // Content-Length is 10 for "hello file". In file answers the Connection line comes last, after
    // the system block, unlike in the text answers above.
    QCOMPARE(QString::fromUtf8(answer),
             QString::fromUtf8(expected("HTTP/1.1 200 OK\r\n{S}Last-Modified: DATE GMT\r\nExpires: DATE GMT\r\nContent-Length: 10\r\n"
                                        "Content-Type: text/plain; charset=UTF-8\r\nContent-Disposition: filename=\"a.txt\"\r\n"
                                        "ETag: " + etag.toLatin1() + "\r\nAccept-Ranges: bytes\r\nGenerated-Time: T sec\r\n"
                                        "{Y}Connection: Keep-Alive\r\n\r\nhello file")));
}

void tst_VornHttpAnswer::fileNotModified()
{
    const QString path = writeFile("a.txt", "hello file");
    m_host->specialFiles.insert("stat@a.txt", path);
    QString etag;
    const QByteArray first = m_host->exchange(s_get, [](VornHttpConnection* c) { c->respFile("stat@a.txt"); });
    // Skips the 6 characters of "ETag: " and takes the 32 hex digits of the MD4; the tag is
    // written without quotes.
    etag = QString::fromLatin1(first.mid(first.indexOf("ETag: ") + 6, 32));
    // Sent back in upper case, so the comparison has to ignore case.
    const QByteArray again = m_host->exchange("GET / HTTP/1.1\r\nIf-None-Match: " + etag.toUpper().toLatin1() + "\r\n\r\n",
                                              [](VornHttpConnection* c) { c->respFile("stat@a.txt"); });
    QVERIFY(again.startsWith("HTTP/1.1 304 Error\r\n"));
    // Nothing follows the head of a 304.
    QVERIFY(again.endsWith("\r\n\r\n"));
    QVERIFY(!again.contains("Content-Length"));
    const QByteArray other = m_host->exchange("GET / HTTP/1.1\r\nIf-None-Match: 0123\r\n\r\n",
                                              [](VornHttpConnection* c) { c->respFile("stat@a.txt"); });
    QVERIFY(other.startsWith("HTTP/1.1 200 OK\r\n"));
}

// A row with from = -1 expects an error answer, and only its status is compared. An empty
// contentRange means the header must be absent, as for a whole file.
void tst_VornHttpAnswer::fileRanges_data()
{
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QByteArray>("contentRange");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("length");
    const QByteArray partial("206 Partial Content");
    QTest::newRow("open range") << QByteArray("bytes=100-") << partial << QByteArray("bytes 100-999/1000") << 100 << 900;
    // Both ends count, so 100-199 is 199 - 100 + 1 = 100 bytes.
    QTest::newRow("closed range") << QByteArray("bytes=100-199") << partial << QByteArray("bytes 100-199/1000") << 100 << 100;
    QTest::newRow("one byte") << QByteArray("bytes=5-5") << partial << QByteArray("bytes 5-5/1000") << 5 << 1;
    // An end past the file is pulled back to the last byte, 999, which leaves 10 bytes. The suffix
    // form of the next row reaches the same range by counting from the end.
    QTest::newRow("end past the file") << QByteArray("bytes=990-5000") << partial << QByteArray("bytes 990-999/1000")
                                       << 990 << 10;
    QTest::newRow("suffix") << QByteArray("bytes=-10") << partial << QByteArray("bytes 990-999/1000") << 990 << 10;
    QTest::newRow("open range from 0") << QByteArray("bytes=0-") << partial << QByteArray("bytes 0-999/1000") << 0 << 1000;
    // Several ranges and a reversed range are ignored rather than refused, and the whole file goes
    // out with 200. The two rows after them are well formed but select no byte: 1000 is one past
    // the last position, and a suffix of 0 is empty. They get 416.
    QTest::newRow("several ranges: whole file") << QByteArray("bytes=0-1,5-6") << QByteArray("200 OK") << QByteArray()
                                                << 0 << 1000;
    QTest::newRow("reversed: whole file") << QByteArray("bytes=9-3") << QByteArray("200 OK") << QByteArray() << 0 << 1000;
    QTest::newRow("start past the end") << QByteArray("bytes=1000-") << QByteArray("416 Error") << QByteArray() << -1 << 0;
    QTest::newRow("empty suffix") << QByteArray("bytes=-0") << QByteArray("416 Error") << QByteArray() << -1 << 0;
}

void tst_VornHttpAnswer::fileRanges()
{
    QFETCH(QByteArray, range);
    QFETCH(QByteArray, contentRange);
    QFETCH(int, from);
    QFETCH(int, length);
    QByteArray content;
    // The letters repeat after 26 bytes, so a start that is off by a few bytes gives other text
    // and not just another length.
    for (int i = 0; i < 1000; ++i)
        content.append(char('a' + i % 26));
    m_host->specialFiles.insert("stat@r.bin", writeFile("r.bin", content));
    const QByteArray answer = m_host->exchange("GET / HTTP/1.1\r\nRange: " + range + "\r\n\r\n",
                                               [](VornHttpConnection* c) { c->respFile("stat@r.bin"); });
    QFETCH(QByteArray, status);
    QVERIFY2(answer.startsWith("HTTP/1.1 " + status + "\r\n"), answer.left(80).constData());
    if (from < 0)
        return;
    QCOMPARE(answer.contains("\r\nContent-Range: "), !contentRange.isEmpty());
    if (!contentRange.isEmpty())
        QVERIFY(answer.contains("\r\nContent-Range: " + contentRange + "\r\n"));
    QVERIFY(answer.contains("\r\nContent-Length: " + QByteArray::number(length) + "\r\n"));
    QCOMPARE(answer.mid(answer.indexOf("\r\n\r\n") + 4), content.mid(from, length));
}

// The file goes out in pieces; a range must stop inside the piece it ends in.
void tst_VornHttpAnswer::closedRangeOverSeveralPieces()
{
    QByteArray content;
    // A cycle of 23 does not divide any power of two, so a block of such a size sent twice or left
    // out shifts the letters and shows in the comparison.
    for (int i = 0; i < 20000; ++i)
        content.append(char('a' + i % 23));
    m_host->specialFiles.insert("stat@big.bin", writeFile("big.bin", content));
    const QByteArray answer = m_host->exchange("GET / HTTP/1.1\r\nRange: bytes=1000-10999\r\n\r\n",
                                               [](VornHttpConnection* c) { c->respFile("stat@big.bin"); });
    QVERIFY(answer.contains("\r\nContent-Range: bytes 1000-10999/20000\r\n"));
    QCOMPARE(answer.mid(answer.indexOf("\r\n\r\n") + 4), content.mid(1000, 10000));
}

void tst_VornHttpAnswer::fileOptions_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("disposition");
    QTest::newRow("defaults") << "http.respFile('stat@a.txt')" << QByteArray("text/plain; charset=UTF-8")
                              << QByteArray("filename=\"a.txt\"");
    QTest::newRow("save to disk") << "http.respFile('stat@a.txt', true)" << QByteArray("text/plain; charset=UTF-8")
                                  << QByteArray("form-data; filename=\"a.txt\"");
    // The charset is added only to a type the server finds itself. A type given by the script goes
    // out as written.
    QTest::newRow("given type gets no charset") << "http.respFile('stat@a.txt', 'text/plain')" << QByteArray("text/plain")
                                                << QByteArray("filename=\"a.txt\"");
    // The save flag and the type are told apart by kind and not by place, so either may come
    // first.
    QTest::newRow("either order") << "http.respFile('stat@a.txt', false, 'text/x')" << QByteArray("text/x")
                                  << QByteArray("filename=\"a.txt\"");
    QTest::newRow("raw file saves by default") << "http.respFileRaw(rawPath)" << QByteArray("text/plain; charset=UTF-8")
                                               << QByteArray("form-data; filename=\"a.txt\"");
}

void tst_VornHttpAnswer::fileOptions()
{
    QFETCH(QString, script);
    const QString path = writeFile("a.txt", "hello file");
    // Script answers run with a post, so the name is entered in the post's own map and not in the
    // host's specialFiles.
    m_post->files.insert("stat@a.txt", path);
    m_post->engine.globalObject().setProperty("rawPath", path);
    const QByteArray answer = answerScript(s_get, script);
    QCOMPARE(m_scriptError, QString());
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, disposition);
    QVERIFY2(answer.contains("\r\nContent-Type: " + type + "\r\n"), answer.constData());
    QVERIFY2(answer.contains("\r\nContent-Disposition: " + disposition + "\r\n"), answer.constData());
    QVERIFY(answer.endsWith("\r\n\r\nhello file"));
}

void tst_VornHttpAnswer::fileRefusals_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QByteArray>("status");
    QTest::newRow("folder takes its second default name") << "http.respFile('stat@dir')" << QByteArray("200 OK");
    QTest::newRow("folder without default file") << "http.respFile('stat@empty')" << QByteArray("404 Error");
    QTest::newRow("missing special name") << "http.respFile('stat@none.txt')" << QByteArray("404 Error");
    QTest::newRow("raw without name") << "http.respFileRaw('')" << QByteArray("404 Error");
    QTest::newRow("raw folder") << "http.respFileRaw(rawDir)" << QByteArray("404 Error");
}

void tst_VornHttpAnswer::fileRefusals()
{
    QFETCH(QString, script);
    // index.htm is the only file in the folder, so the answer can be 200 only if the search goes
    // on after the first default name is not found.
    writeFile("dir/index.htm", "second");
    QDir(m_dir->path()).mkdir("empty");
    m_post->files.insert("stat@dir", m_dir->filePath("dir") + "/");
    m_post->files.insert("stat@empty", m_dir->filePath("empty") + "/");
    // respFileRaw() gets the same folder that respFile() answers with its default file, and still
    // gives 404: a raw name must be a file.
    m_post->engine.globalObject().setProperty("rawDir", m_dir->filePath("dir"));
    const QByteArray answer = answerScript(s_get, script);
    QFETCH(QByteArray, status);
    QVERIFY2(answer.startsWith("HTTP/1.1 " + status + "\r\n"), answer.left(60).constData());
}

void tst_VornHttpAnswer::largeFileInPieces_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("readBuffer");
    // The last column limits the client's buffers; 0 leaves them as they are. The sizes are chosen
    // to send the bytes along different ways, from one small write to a transfer that has to wait
    // for the reader.
    QTest::newRow("one write with the head") << 10000 << QByteArray() << 0 << 10000 << 0;
    QTest::newRow("from the file to the socket") << 3 * 1024 * 1024 << QByteArray() << 0 << 3 * 1024 * 1024 << 0;
    QTest::newRow("to a slow reader") << 12 * 1024 * 1024 << QByteArray() << 0 << 12 * 1024 * 1024 << 16384;
    // 2199999 - 100000 + 1 is 2100000 bytes. The range ends before the file does, so the transfer
    // must stop by count and not at the end of the file.
    QTest::newRow("range to a slow reader") << 3 * 1024 * 1024 << QByteArray("bytes=100000-2199999") << 100000
                                            << 2100000 << 16384;
}

// Whatever way the bytes go, the answer holds exactly the range, and the
// next answer on the connection follows it.
void tst_VornHttpAnswer::largeFileInPieces()
{
    QFETCH(int, size);
    QFETCH(QByteArray, range);
    QFETCH(int, from);
    QFETCH(int, length);
    QFETCH(int, readBuffer);
    QByteArray content;
    content.reserve(size);
    for (int i = 0; i < size; ++i)
        content.append(char('0' + (i * 7 + i / 1000) % 10));
    m_host->specialFiles.insert("stat@big.bin", writeFile("big.bin", content));
    m_host->onResponse = [](VornHttpConnection* c) {
        if (c->path() == QLatin1String("/big"))
            c->respFile("stat@big.bin");
        else
            c->respPlainText("next");
    };
    RawHttpClient client(m_host->port());
    if (readBuffer > 0) {
        // Both limits are needed. The first bounds what the socket object stores, the second what
        // the system stores; with only one of them the other would take in more of the file and
        // the sender would be held back less.
        client.socket().setReadBufferSize(readBuffer);
        client.socket().setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, readBuffer);
    }
    const QByteArray rangeLine = range.isEmpty() ? QByteArray() : "Range: " + range + "\r\n";
    // The second request arrives while the file may still be on its way, so its answer has to wait
    // for the last byte of the range.
    client.send("GET /big HTTP/1.1\r\n" + rangeLine + "\r\nGET /next HTTP/1.1\r\n\r\n");
    const QByteArray answer = client.nextAnswer(20000);
    QVERIFY(answer.startsWith(range.isEmpty() ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 206 Partial Content\r\n"));
    QVERIFY(answer.mid(answer.indexOf("\r\n\r\n") + 4) == content.mid(from, length));
    QVERIFY(client.nextAnswer().endsWith("next"));
}

// A type found from the content is kept only while the file stays as it was.
void tst_VornHttpAnswer::contentTypeFollowsTheFile()
{
    // The name has no extension, so the type can come only from the first bytes of the content.
    m_host->specialFiles.insert("stat@data", writeFile("data", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n"));
    const auto answerType = [this] {
        const QByteArray answer = m_host->exchange(s_get, [](VornHttpConnection* c) { c->respFile("stat@data"); });
        // The searched text is 16 bytes long, its leading line break included. The search for the
        // end starts at at + 2 to get past that line break, which would otherwise be found again.
        const int at = answer.indexOf("\r\nContent-Type: ");
        return at < 0 ? QByteArray() : answer.mid(at + 16, answer.indexOf("\r\n", at + 2) - at - 16);
    };
    QCOMPARE(answerType(), QByteArray("application/pdf"));
    // Asked again with the file unchanged, the case in which the type found before may be used.
    QCOMPARE(answerType(), QByteArray("application/pdf"));
    // The new content has 32 bytes where the old had 15, so the change can be seen in the size
    // even if both writes get the same file time.
    writeFile("data", "\x89PNG\r\n\x1a\n" + QByteArray(24, '\0'));
    QCOMPARE(answerType(), QByteArray("image/png"));
}

// A file still flowing is activity: the idle close must neither cut it nor
// write a second answer into its bytes.
void tst_VornHttpAnswer::fileOutlastsIdleTime()
{
    QByteArray content;
    for (int i = 0; i < 400 * 1024; ++i)
        content.append(char('a' + i % 26));
    m_host->specialFiles.insert("stat@big.bin", writeFile("big.bin", content));
    m_host->settings.delayAnsMs = 5;
    // Set before the client connects, so the connection under test already has the short time. The
    // 400 KiB are meant to take longer than these 150 ms.
    VornHttpConnection::setIdleTimeoutMs(150);
    m_host->onResponse = [](VornHttpConnection* c) { c->respFile("stat@big.bin"); };
    RawHttpClient client(m_host->port());
    client.send("GET /big HTTP/1.1\r\n\r\n");
    const QByteArray answer = client.nextAnswer(20000);
    // The full comparison covers both faults: a close would shorten the body, a second answer
    // would put foreign bytes into it.
    QCOMPARE(answer.mid(answer.indexOf("\r\n\r\n") + 4), content);
}

void tst_VornHttpAnswer::dropAliveDuringFileWritesNoSecondAnswer()
{
    m_host->specialFiles.insert("stat@big.bin", writeFile("big.bin", QByteArray(400 * 1024, 'f')));
    m_host->onResponse = [](VornHttpConnection* c) {
        c->respFile("stat@big.bin");
        // Called right after respFile(), when the file may still be going out. Unlike in
        // dropAliveCloses() an answer has been started, so no empty 200 may follow.
        c->dropAlive();
    };
    RawHttpClient client(m_host->port());
    client.send("GET /big HTTP/1.1\r\n\r\n");
    QVERIFY(client.waitClosed());
    QVERIFY(client.pending().startsWith("HTTP/1.1 200 OK\r\n"));
    // The file holds only the letter f, so the text can come from nothing but a status line. How
    // much of the file arrived before the close is not checked.
    QCOMPARE(client.pending().count("HTTP/1.1 "), 1);
}

void tst_VornHttpAnswer::noCacheStamp()
{
    const QString path = writeFile("s.js", "x");
    QFile file(path);
    // setFileTime() works only on an open file. The fixed time makes the stamp predictable.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::fromSecsSinceEpoch(1600000000), QFileDevice::FileModificationTime));
    file.close();
    m_post->files.insert("stat@s.js", path);
    answerScript(s_get, "var seen = [http.noCacheName('stat@s.js'), http.noCacheId('stat@s.js'), "
                        "http.noCacheName('stat@none.js'), http.noCacheId('stat@none.js') === null || http.noCacheId('stat@none.js') === '']; "
                        "http.respPlainText('ok')");
    const QScriptValue seen = m_post->engine.globalObject().property("seen");
    // The stamp is the modification time in seconds since the epoch, in hexadecimal: 1600000000 is
    // 5f5e1000. A changed file thus gets a new address. For an unknown name the name comes back
    // without a question mark, and the id is null or empty.
    QCOMPARE(seen.property(0).toString(), QString("stat@s.js?5f5e1000"));
    QCOMPARE(seen.property(1).toString(), QString("5f5e1000"));
    QCOMPARE(seen.property(2).toString(), QString("stat@none.js"));
    QVERIFY(seen.property(3).toBool());
}

void tst_VornHttpAnswer::templateAnswer()
{
    // The file holds nothing to fill in, so the template step must hand it through unchanged. The
    // head is the one for static content, with Last-Modified where other text answers have the
    // no-cache block.
    m_post->files.insert("stat@t.html", writeFile("t.html", "<p>tmpl</p>"));
    const QByteArray answer = answerScript(s_get, "http.respTmplFile('stat@t.html')");
    QVERIFY2(answer.contains("\r\nContent-Type: text/html; charset=UTF-8\r\nLast-Modified: DATE GMT\r\n"), answer.constData());
    QVERIFY(answer.endsWith("\r\n\r\n<p>tmpl</p>"));
}

// Supplies main() with an application object, which the sockets need for their events. The moc
// output is included below because the class with Q_OBJECT is declared in this source file and not
// in a header.
QTEST_MAIN(tst_VornHttpAnswer)
#include "tst_vornhttpanswer.moc"
