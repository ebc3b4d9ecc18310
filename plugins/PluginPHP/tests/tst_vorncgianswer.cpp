/*
 * Feeds literal CGI outputs to VornCgiAnswer::read and compares the record it returns. One table
 * gives whole outputs and checks the stored header, body, type and content verdict; the other
 * gives bare heads, to which status() adds the blank line and a fixed body, and checks the status
 * and the header meant for the connection. A separate loop covers output whose head never ends. No
 * process or connection takes part and the rows share no state.
 */
#include <QtTest>

#include "vorncgianswer.h"

// What a CGI program's output becomes: the head the connection answers
// with, the body it sends and whether the post's templates work on it.
class tst_VornCgiAnswer : public QObject
{
    Q_OBJECT
private slots:
    void read_data();
    void read();
    void headlessOutputIsAnError();
    void status_data();
    void status();
};

using Content = VornCgiAnswer::Content;
// Lets the enum travel through QVariant-like storage as a table column; the macro has to stand at
// global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(VornCgiAnswer::Content)

namespace {

// Bytes with the zero bytes a literal holds.
template <int N>
QByteArray raw(const char (&text)[N])
{
    // N counts the literal's closing zero too: "ab\0cd" has N = 6 and gives five bytes. A
    // QByteArray made from the pointer alone would end at the first zero and hide what the rows
    // test.
    return QByteArray(text, N - 1);
}

} // namespace

void tst_VornCgiAnswer::read_data()
{
    // Each row streams its values in this column order and with these exact types. A bare literal
    // is stored as a QString, so byte columns need an explicit QByteArray.
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("contentType");
    QTest::addColumn<QString>("status");
    QTest::addColumn<Content>("content");

    QTest::newRow("html with a charset is text")
        << QByteArray("Content-type: text/html; charset=UTF-8\r\n\r\n<p>\xc3\xa9</p>")
        << QByteArray("Content-type: text/html; charset=UTF-8\r\n") << QByteArray("<p>\xc3\xa9</p>")
        << "text/html" << "200 OK" << Content::Text;
    // "plain" is a UTF-8 subtype, so the body passes through utf8UpToZero: the zero at index 2
    // leaves "ab".
    QTest::newRow("a text body is cut at its first zero byte")
        << raw("Content-Type: text/plain\r\n\r\nab\0cd") << QByteArray("Content-Type: text/plain\r\n")
        << QByteArray("ab") << "text/plain" << "200 OK" << Content::Text;
    // An empty type is also read as UTF-8 and cut at the zero, yet the verdict stays apart from
    // Text.
    QTest::newRow("no content type: the body as UTF-8, no templates")
        << raw("X-Powered-By: PHP\r\n\r\nab\0cd") << QByteArray("X-Powered-By: PHP\r\n") << QByteArray("ab")
        << "" << "200 OK" << Content::NoContentType;
    // The subtype "png" skips the UTF-8 conversion, which would replace the byte 0x89 and drop all
    // from the zero on.
    QTest::newRow("an image is raw bytes")
        << raw("Content-Type: image/png\r\n\r\n\x89PNG\0\x01") << QByteArray("Content-Type: image/png\r\n")
        << raw("\x89PNG\0\x01") << "image/png" << "200 OK" << Content::NotText;
    // The two checks differ in case: bodyIsUtf8 compares "HTML" as written and keeps all five
    // bytes, while classify lowers the line first and finds "text".
    QTest::newRow("a subtype in capitals stays raw but counts as text")
        << raw("Content-Type: text/HTML\r\n\r\nab\0cd") << QByteArray("Content-Type: text/HTML\r\n")
        << raw("ab\0cd") << "text/HTML" << "200 OK" << Content::Text;
    // classify looks through the whole head for an encoding before it looks at any type, so
    // text/html cannot win here.
    QTest::newRow("an encoded body is never text")
        << QByteArray("Content-Encoding: gzip\r\nContent-Type: text/html\r\n\r\nzz")
        << QByteArray("Content-Encoding: gzip\r\nContent-Type: text/html\r\n") << QByteArray("zz") << "text/html"
        << "200 OK" << Content::Compressed;
    QTest::newRow("xml is text")
        << QByteArray("Content-Type: application/xml\r\n\r\n<a/>") << QByteArray("Content-Type: application/xml\r\n")
        << QByteArray("<a/>") << "application/xml" << "200 OK" << Content::Text;
    // The head is trimmed before it is split; otherwise the blank before "Status:" would keep the
    // line from being recognised. Only the first blank line is consumed, so the body keeps its own
    // leading line break.
    QTest::newRow("a status line and a head with blanks around it")
        << QByteArray("\r\n Status: 404 Not Found\r\nContent-type: text/html\r\n\r\n\r\ngone")
        << QByteArray("Status: 404 Not Found\r\nContent-type: text/html\r\n") << QByteArray("\r\ngone") << "text/html"
        << "404 Not Found" << Content::Text;
    // The type read for the body and the verdict must come from the same line, so both stop at the
    // first match; the header still keeps both lines.
    QTest::newRow("the first of two content types decides")
        << QByteArray("Content-Type: image/gif\r\ncontent-type: text/html\r\n\r\nx")
        << QByteArray("Content-Type: image/gif\r\ncontent-type: text/html\r\n") << QByteArray("x") << "image/gif"
        << "200 OK" << Content::NotText;
}

void tst_VornCgiAnswer::read()
{
    QFETCH(QByteArray, output);
    const VornCgiAnswer answer = VornCgiAnswer::read(output);
    // headFound() is also true for a refused status, so the fault is compared as well.
    QVERIFY(answer.headFound());
    QCOMPARE(answer.fault, VornCgiAnswer::Fault::None);
    QTEST(answer.header, "header");
    QTEST(answer.body, "body");
    QTEST(answer.contentType, "contentType");
    QTEST(answer.status, "status");
    QTEST(answer.content, "content");
}

// What a program wrote without ending its head is never sent.
void tst_VornCgiAnswer::headlessOutputIsAnError()
{
    // No output at all, a blank line lacking its last byte, and bare line feeds, which do not
    // count as the end of a head.
    for (const QByteArray& output : {QByteArray(), QByteArray("Content-Type: text/plain\r\n\r"),
                                     QByteArray("Status: 200 OK\n\nsecret")}) {
        const VornCgiAnswer answer = VornCgiAnswer::read(output);
        QVERIFY(!answer.headFound());
        QCOMPARE(answer.status, QStringLiteral("500 Internal Server Error"));
        QVERIFY(answer.body.isEmpty());
        QVERIFY(answer.header.startsWith("Status: 500 Internal Server Error\r\n"));
        // An error head carries the blank line itself, unlike a page's header, which ends with a
        // single line break.
        QVERIFY(answer.header.endsWith("\r\n\r\n"));
    }
}

// The status a page gives reaches the status line only when it is one: the
// connection takes the first "Status:" it finds, so that one leads its head.
void tst_VornCgiAnswer::status_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QByteArray>("connectionHeader");
    // All refused rows expect this same head, whatever the page wrote: none of its own lines may
    // survive.
    const QByteArray badGateway = "Status: 502 Bad Gateway\r\nContent-type: text/html\r\n\r\n";
    // The default status is only recorded; no Status line is added when nothing in the head could
    // be mistaken for one.
    QTest::newRow("none") << QByteArray("Content-Type: text/plain") << "200 OK"
                          << QByteArray("Content-Type: text/plain\r\n");
    QTest::newRow("a code and a reason") << QByteArray("Status: 404 Not Found") << "404 Not Found"
                                         << QByteArray("Status: 404 Not Found\r\n");
    QTest::newRow("a code alone") << QByteArray("Status: 204") << "204" << QByteArray("Status: 204\r\n");
    QTest::newRow("moved to the front")
        << QByteArray("X-Status: 999 Nope\r\nStatus: 404 Not Found") << "404 Not Found"
        << QByteArray("Status: 404 Not Found\r\nX-Status: 999 Nope\r\n");
    // This field contains "Status:", so the default is written in front of it; otherwise the
    // connection would take "1 x" as the status.
    QTest::newRow("given where only another field has one")
        << QByteArray("X-Upstream-Status: 1 x") << "200 OK" << QByteArray("Status: 200 OK\r\nX-Upstream-Status: 1 x\r\n");
    // The first digit, 9, is already out of range. The text is checked character by character and
    // never turned into a number, so its length cannot overflow anything.
    QTest::newRow("eleven digits") << QByteArray("Status: 99999999999 Nope") << "502 Bad Gateway" << badGateway;
    QTest::newRow("empty") << QByteArray("Status:") << "502 Bad Gateway" << badGateway;
    QTest::newRow("interim") << QByteArray("Status: 101 Switching Protocols") << "502 Bad Gateway" << badGateway;
    QTest::newRow("beyond 599") << QByteArray("Status: 600 X") << "502 Bad Gateway" << badGateway;
    // The code compares with '0' to '9'; a Unicode digit test such as QChar::isDigit() would let
    // these through.
    QTest::newRow("digits of another script") << QByteArray("Status: 2\xd9\xa0\xd9\xa0 OK") << "502 Bad Gateway"
                                              << badGateway;
    QTest::newRow("a control character in the reason") << QByteArray("Status: 200 O\x01K") << "502 Bad Gateway"
                                                       << badGateway;
    // Lines are split at "\r\n" only, so the line feed stays inside the reason and is refused as a
    // control character instead of starting a second field.
    QTest::newRow("a lone line feed") << QByteArray("Status: 200 OK\nSet-Cookie: a=b") << "502 Bad Gateway"
                                      << badGateway;
    // Names are trimmed and compared without regard to case, so the leading blank and the capitals
    // do not save a field.
    QTest::newRow("the page's framing fields left out")
        << QByteArray("Transfer-Encoding: chunked\r\nContent-Type: text/plain\r\n connection: close\r\nKEEP-ALIVE: 5")
        << "200 OK" << QByteArray("Content-Type: text/plain\r\n");
    // The whole name has to match: "X-Connection-Id" merely contains "Connection" and stays.
    QTest::newRow("framing fields left out behind a status")
        << QByteArray("Status: 404 Not Found\r\nTransfer-Encoding: chunked\r\nX-Connection-Id: 7") << "404 Not Found"
        << QByteArray("Status: 404 Not Found\r\nX-Connection-Id: 7\r\n");
}

void tst_VornCgiAnswer::status()
{
    QFETCH(QByteArray, head);
    const VornCgiAnswer answer = VornCgiAnswer::read(head + "\r\n\r\nbody");
    QTEST(answer.status, "status");
    QTEST(answer.connectionHeader, "connectionHeader");
    // A refused answer must have lost its body too, so the expected body follows from the fault
    // and needs no column.
    const bool refused = answer.fault == VornCgiAnswer::Fault::BadStatus;
    QCOMPARE(answer.body, refused ? QByteArray() : QByteArray("body"));
}

// read() needs no event loop or application object, so none is created. The moc output is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_APPLESS_MAIN(tst_VornCgiAnswer)
#include "tst_vorncgianswer.moc"
