/*
 * Drives the request parser with literal byte strings and compares the outcomes, request record,
 * refusal and leftover bytes with what each row expects. feedChunks plays the connection: it grows
 * a buffer, calls feed until the parser needs more or one request ends, and returns a Run with
 * what came out. Most slots are pairs in which a _data function fills a table and its partner runs
 * once for each row. Parsers are created fresh inside the tests, and the tests that read a second
 * request call reset between the two. The settings, port 8080 and a POST limit of 100 bytes, are
 * shared and show up in the expected URLs and codes.
 */
#include <QtTest>

#include "vornhttprequestparser.h"

using Outcome = VornHttpRequestParser::Outcome;
using State = VornHttpRequestParser::State;

// The request parser on its own: bytes in, outcomes and a request record
// out, with no socket between.
class tst_VornHttpRequestParser : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test matches a slot to its rows by name alone, here wellFormed_data to wellFormed, so the
    // two must be renamed together.
    void wellFormed_data();
    void wellFormed();
    void splitAtEveryByte_data();
    void splitAtEveryByte();
    void limits_data();
    void limits();
    void malformedRefused_data();
    void malformedRefused();
    void emptyLinesBeforeRequest();
    void connectionKept_data();
    void connectionKept();
    void traversal_data();
    void traversal();
    void headFields();
    void hostCompletesUrl_data();
    void hostCompletesUrl();
    void bodies_data();
    void bodies();
    void unreadBody_data();
    void unreadBody();
    void tlsHandshake_data();
    void tlsHandshake();
    void answerPendingHoldsBytes();
    void resetKeepsUrlAndMethodType();
};

namespace {

// Turns an outcome into text so that a whole sequence can be compared as a QStringList and printed
// readably when a comparison fails.
QString outcomeName(Outcome outcome)
{
    // In the order of the enumeration.
    static const char* const names[] = {"NeedMore",     "RequestStarted", "HeadComplete", "BodyStarts",
                                        "BodyBytes",    "BodyComplete",   "Refused",      "TlsHandshake"};
    // The value indexes the table without a range check, so a new enumerator needs its name added
    // at the same position, or this reads a wrong entry or runs past the end.
    return QString::fromLatin1(names[int(outcome)]);
}

// Tells feedChunks when to stop. BodyStarts is not an end, because the body is still to come, and
// HeadComplete is one, because it closes a request whose body is not delivered.
bool endsRequest(Outcome outcome)
{
    return outcome == Outcome::HeadComplete || outcome == Outcome::BodyComplete || outcome == Outcome::Refused
        || outcome == Outcome::TlsHandshake;
}

// What one request made of the parser, as the connection would see it.
struct Run
{
    QStringList outcomes;  // body bytes counted apart, as their pieces depend on the split
    // The pieces from takeBodyBytes joined in order of arrival, which makes the result comparable
    // however the input was cut.
    QByteArray body;
    // What the parser did not take from the buffer, such as a pipelined request behind the first
    // one.
    QByteArray left;
};

// The tests lean on both values: 8080 is the port in the completed URLs, and 100 is the edge
// between an accepted body and a 413.
VornHttpSettings testSettings()
{
    VornHttpSettings settings;
    settings.httpPort = 8080;
    settings.maxSizeBodyPOST = 100;
    return settings;
}

// Delivers the chunks one after the other and runs the parser on what has
// come so far until it needs more, up to the end of one request.
Run feedChunks(VornHttpRequestParser& parser, const QList<QByteArray>& chunks,
               const VornHttpSettings& settings = testSettings())
{
    Run run;
    QByteArray buffer;
    bool ended = false;
    for (const QByteArray& chunk : chunks) {
        // Chunks are appended even after the request has ended, though they are no longer fed.
        // That way left holds the same bytes for every cut, including those that arrived after the
        // end.
        buffer += chunk;
        while (!ended) {
            // feed takes the buffer by reference and removes what it has used, so the next call
            // continues with the rest. The loop relies on feed returning NeedMore or an ending
            // outcome sooner or later.
            const Outcome outcome = parser.feed(buffer, settings);
            if (outcome == Outcome::NeedMore)
                break;
            // The bytes are fetched at once, before the next feed, and the outcome itself is not
            // recorded. A body arriving in two pieces therefore gives the same outcomes list as
            // one arriving whole.
            if (outcome == Outcome::BodyBytes)
                run.body += parser.takeBodyBytes();
            else
                run.outcomes << outcomeName(outcome);
            // If the chunks run out before this turns true, the Run is simply partial, which the
            // tests for unfinished input use.
            ended = endsRequest(outcome);
        }
    }
    run.left = buffer;
    return run;
}

Run feedWhole(VornHttpRequestParser& parser, const QByteArray& bytes, const VornHttpSettings& settings = testSettings())
{
    return feedChunks(parser, {bytes}, settings);
}

// Flattens the query arguments to name=value strings and keeps their order and repeats, so a=1,
// b=A, a=2 stays three entries.
QStringList pairs(const VornHttpRequest::Args& args)
{
    QStringList out;
    for (const auto& arg : args)
        out << arg.first + "=" + arg.second;
    return out;
}

// A head of exactly `total` bytes: the request line, one filler header and the blank line.
QByteArray headOfSize(int total)
{
    // The request line takes 16 bytes, the field start 3 and the two line ends 4. A total of 100
    // thus gets 77 filler bytes, since 16 + 3 + 77 + 4 = 100. A total under 23 cannot be met.
    const QByteArray line = "GET / HTTP/1.1\r\n";
    const QByteArray field = "X: ";
    return line + field + QByteArray(total - line.size() - field.size() - 4, 'b') + "\r\n\r\n";
}

// Builds a head with the given number of distinct fields, X-H0 upwards. The request line and the
// closing blank line are not part of that number.
QByteArray headWithLines(int headerLines)
{
    QByteArray head = "GET / HTTP/1.1\r\n";
    for (int i = 0; i < headerLines; ++i)
        head += "X-H" + QByteArray::number(i) + ": v\r\n";
    return head + "\r\n";
}

// The outcomes of a request that ends with its head, and below those of a complete POST. BodyBytes
// is absent from the second because feedChunks keeps it out of the list.
const QStringList s_head{"RequestStarted", "HeadComplete"};
const QStringList s_body{"RequestStarted", "BodyStarts", "BodyComplete"};

}  // namespace

// The column types must be exactly those of the fields compared, because QTEST looks the value up
// by type. That is why the method types are written as 1u, 8u and so on.
void tst_VornHttpRequestParser::wellFormed_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QString>("method");
    QTest::addColumn<uint>("methodType");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("pathInfo");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("elements");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QStringList>("query");

    // The method is kept as the client wrote it, yet its type is found without regard to case. The
    // path splits behind its last slash: "/a/" goes to pathInfo and "b.txt" to file.
    QTest::newRow("get as sent") << QByteArray("get /a/b.txt HTTP/1.1\r\n\r\n") << "get" << 1u << "/a/b.txt" << "/a/"
                                 << "b.txt" << QStringList{"a", "b.txt"} << "HTTP/1.1" << QStringList();
    QTest::newRow("post") << QByteArray("POST /p HTTP/1.1\r\nContent-Type: text/plain\r\nContent-Length: 0\r\n\r\n")
                          << "POST" << 8u << "/p" << "/" << "p" << QStringList{"p"} << "HTTP/1.1" << QStringList();
    QTest::newRow("delete") << QByteArray("DELETE /x HTTP/1.0\r\n\r\n") << "DELETE" << 2u << "/x" << "/" << "x"
                            << QStringList{"x"} << "HTTP/1.0" << QStringList();
    QTest::newRow("put") << QByteArray("PUT /x HTTP/1.1\r\n\r\n") << "PUT" << 4u << "/x" << "/" << "x"
                         << QStringList{"x"} << "HTTP/1.1" << QStringList();
    // The asterisk is a target without any slash, so the directory part comes out as "." and the
    // whole target becomes the file.
    QTest::newRow("options") << QByteArray("OPTIONS * HTTP/1.1\r\n\r\n") << "OPTIONS" << 16u << "*" << "." << "*"
                             << QStringList{"*"} << "HTTP/1.1" << QStringList();
    // A method the parser does not know is no error: it gets type 0 and the request completes as
    // usual.
    QTest::newRow("unknown method") << QByteArray("BREW /pot HTTP/1.1\r\n\r\n") << "BREW" << 0u << "/pot" << "/"
                                    << "pot" << QStringList{"pot"} << "HTTP/1.1" << QStringList();
    // With a slash at the end the file is empty, and the elements get no empty entry for it.
    QTest::newRow("trailing slash") << QByteArray("GET /a/b/ HTTP/1.1\r\n\r\n") << "GET" << 1u << "/a/b/" << "/a/b/"
                                    << "" << QStringList{"a", "b"} << "HTTP/1.1" << QStringList();
    QTest::newRow("root") << QByteArray("GET / HTTP/1.1\r\n\r\n") << "GET" << 1u << "/" << "/" << "" << QStringList()
                          << "HTTP/1.1" << QStringList();
    // Runs of slashes shrink to one before the path is split, so path, pathInfo and elements agree
    // with each other.
    QTest::newRow("repeated slashes fold") << QByteArray("GET /a//b///c.txt HTTP/1.1\r\n\r\n") << "GET" << 1u
                                           << "/a/b/c.txt" << "/a/b/" << "c.txt" << QStringList{"a", "b", "c.txt"}
                                           << "HTTP/1.1" << QStringList();
    // Percent codes are decoded, %41 becoming A, while a plus sign stays a plus and is not turned
    // into a space. A repeated name keeps both of its values.
    QTest::newRow("query in order") << QByteArray("GET /x?a=1&b=%41&a=2&p=a+b HTTP/1.1\r\n\r\n") << "GET" << 1u << "/x"
                                    << "/" << "x" << QStringList{"x"} << "HTTP/1.1"
                                    << QStringList{"a=1", "b=A", "a=2", "p=a+b"};
    QTest::newRow("decoded path") << QByteArray("GET /%D0%BF/x HTTP/1.1\r\n\r\n") << "GET" << 1u
                                  << QString::fromUtf8("/п/x") << QString::fromUtf8("/п/") << "x"
                                  << QStringList{QString::fromUtf8("п"), "x"} << "HTTP/1.1" << QStringList();
    QTest::newRow("bare line feeds") << QByteArray("GET /n HTTP/1.1\nHost: h\n\n") << "GET" << 1u << "/n" << "/" << "n"
                                     << QStringList{"n"} << "HTTP/1.1" << QStringList();
    // Repeated lengths are accepted as long as they all state the same number, whether in separate
    // fields or in one list. The malformed rows hold the opposite case.
    QTest::newRow("lengths that agree") << QByteArray("POST /l HTTP/1.1\r\nContent-Type: text/plain\r\nContent-Length: 0\r\n"
                                                      "Content-Length: 0, 0\r\n\r\n")
                                        << "POST" << 8u << "/l" << "/" << "l" << QStringList{"l"} << "HTTP/1.1" << QStringList();
    // Raw UTF-8 bytes in the target give the same path text as their percent-encoded form.
    QTest::newRow("unencoded utf-8 target") << QByteArray("GET /\xd0\xbf HTTP/1.1\r\n\r\n") << "GET" << 1u
                                            << QString::fromUtf8("/п") << "/" << QString::fromUtf8("п")
                                            << QStringList{QString::fromUtf8("п")} << "HTTP/1.1" << QStringList();
}

void tst_VornHttpRequestParser::wellFormed()
{
    QFETCH(QByteArray, request);
    VornHttpRequestParser parser;
    const Run run = feedWhole(parser, request);
    const VornHttpRequest& r = parser.request();
    // Of the methods in the table only POST goes through the body outcomes. A PUT ends with its
    // head, and a POST of length 0 still reports BodyStarts and BodyComplete, with no bytes
    // between.
    QCOMPARE(run.outcomes, r.methodType == VornHttpRequest::MethodPost ? s_body : s_head);
    QCOMPARE(run.left, QByteArray());
    QTEST(r.method, "method");
    QTEST(r.methodType, "methodType");
    QTEST(r.path, "path");
    QTEST(r.pathInfo, "pathInfo");
    QTEST(r.file, "file");
    QTEST(r.pathElements, "elements");
    QTEST(r.httpVersion, "version");
    QTEST(pairs(r.queryArgs), "query");
    // The rows carry no body bytes, so the stored head must equal the entire input, with the line
    // ends as they were sent.
    QCOMPARE(r.head.text(), QString::fromUtf8(request));
    // Cutting before the line feed leaves a carriage return in the usual case, which trimmed
    // removes. In the row with bare line feeds there is none to remove.
    QCOMPARE(r.requestLine, QString::fromUtf8(request.left(request.indexOf('\n'))).trimmed());
    // Having reported the end of a request, the parser waits for the answer instead of going on to
    // the next request.
    QCOMPARE(parser.state(), State::AnswerPending);
}

void tst_VornHttpRequestParser::splitAtEveryByte_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::newRow("get with headers") << QByteArray("GET /a/b?x=1 HTTP/1.1\r\nHost: h:1\r\nCookie: name=s; a=1\r\n"
                                                    "Authorization: Basic dTpw\r\n\r\n");
    // The length 11 is 5 for "hello", 2 for the line end inside the body and 4 for "body". The
    // line end shows that body bytes are counted and not searched for lines, and the GET behind
    // them must stay in left.
    QTest::newRow("post with body and a pipelined request")
        << QByteArray("POST /p HTTP/1.1\r\nContent-Type: text/plain\r\nContent-Length: 11\r\n\r\nhello\r\nbodyGET / HTTP/1.1\r\n\r\n");
    QTest::newRow("get with an unread body") << QByteArray("GET /g HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc");
    // Refused for its missing Content-Type, so the refusal code too is compared for every cut.
    QTest::newRow("refused post") << QByteArray("POST /p HTTP/1.1\r\nContent-Length: 4\r\n\r\nbody");
    // The two letters of the value take two bytes each, so some cuts fall in the middle of a
    // character. Decoding each piece by itself would spoil the text.
    QTest::newRow("utf-8 value") << QByteArray("GET /%D0%B0 HTTP/1.1\r\nX-Name: \xd0\xb0\xd0\xb1\r\n\r\n");
    // As many fields as the constant says is already one too many, so this row covers a refusal in
    // the middle of the head.
    QTest::newRow("too many header lines") << headWithLines(VornHttpRequestParser::s_maxHeaderLines);
}

// However the bytes are cut, the parser ends with the same request.
void tst_VornHttpRequestParser::splitAtEveryByte()
{
    QFETCH(QByteArray, request);
    VornHttpRequestParser whole;
    const Run expected = feedWhole(whole, request);
    // Runs from 1 to size - 1, so both pieces hold at least one byte. A cut at either end would
    // only repeat the whole delivery.
    for (int cut = 1; cut < request.size(); ++cut) {
        VornHttpRequestParser parser;
        const Run run = feedChunks(parser, {request.left(cut), request.mid(cut)});
        // The message names the cut, which the row name alone would not reveal.
        QVERIFY2(run.outcomes == expected.outcomes, qPrintable(QString("cut at %1: %2").arg(cut).arg(run.outcomes.join(','))));
        QCOMPARE(run.body, expected.body);
        QCOMPARE(run.left, expected.left);
        QCOMPARE(parser.request().head.text(), whole.request().head.text());
        QCOMPARE(parser.request().head.map(), whole.request().head.map());
        QCOMPARE(parser.request().url(), whole.request().url());
        QCOMPARE(parser.refusal().code, whole.refusal().code);
    }
    // One byte at a time puts a break at every position in the same run, which catches state lost
    // over many calls that a single cut would not show.
    QList<QByteArray> bytes;
    for (const char c : request)
        bytes << QByteArray(1, c);
    VornHttpRequestParser slow;
    const Run byByte = feedChunks(slow, bytes);
    QCOMPARE(byByte.outcomes, expected.outcomes);
    QCOMPARE(byByte.body, expected.body);
    QCOMPARE(byByte.left, expected.left);
    QCOMPARE(slow.request().head.text(), whole.request().head.text());
}

void tst_VornHttpRequestParser::limits_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QStringList>("outcomes");
    QTest::addColumn<int>("code");
    const int line = VornHttpRequestParser::s_maxRequestLine;
    const int head = VornHttpRequestParser::s_maxHead;
    const int lines = VornHttpRequestParser::s_maxHeaderLines;
    // At 16 bytes for the fixed parts, the complete line measures exactly s_maxRequestLine with
    // its line end included. One more letter must tip it over.
    const QByteArray target(line - 16, 'a');  // "GET /" and " HTTP/1.1\r\n" make up the rest
    const QStringList refused{"RequestStarted", "Refused"};

    // The blank line adds two bytes to a line of full length, so this row also needs s_maxHead to
    // be at least s_maxRequestLine + 2.
    QTest::newRow("request line at the limit") << "GET /" + target + " HTTP/1.1\r\n\r\n" << s_head << 0;
    QTest::newRow("request line over the limit") << "GET /" + target + "a HTTP/1.1\r\n\r\n" << refused << 400;
    // "GET /" is 5 bytes, so the buffer holds exactly the limit without a line end. The parser
    // keeps waiting and reports nothing yet.
    QTest::newRow("unended line at the limit") << "GET /" + QByteArray(line - 5, 'a') << QStringList() << 0;
    // One byte more is refused without waiting for the line end, which bounds what a client can
    // make the buffer hold. RequestStarted is missing because no complete line was ever seen.
    QTest::newRow("unended line over the limit") << "GET /" + QByteArray(line - 4, 'a') << QStringList{"Refused"} << 400;
    // The head limit counts everything from the first byte of the request line to the end of the
    // blank line, and reaching it exactly is allowed.
    QTest::newRow("head at the limit") << headOfSize(head) << s_head << 0;
    QTest::newRow("head over the limit") << headOfSize(head + 1) << refused << 431;
    // The largest accepted number of fields is one below s_maxHeaderLines, hence lines - 1 here
    // and lines in the refused row.
    QTest::newRow("header lines at the limit") << headWithLines(lines - 1) << s_head << 0;
    QTest::newRow("header lines over the limit") << headWithLines(lines) << refused << 431;
    // These 19 bytes are filled up to exactly s_maxHead without ending the field. The request line
    // is complete, so RequestStarted comes before the wait, and one further byte brings the 431.
    const QByteArray unended = "GET / HTTP/1.1\r\nX: ";
    QTest::newRow("unended head at the limit") << unended + QByteArray(head - unended.size(), 'b') << QStringList{"RequestStarted"}
                                               << 0;
    QTest::newRow("unended head over the limit") << unended + QByteArray(head - unended.size() + 1, 'b') << refused << 431;
}

void tst_VornHttpRequestParser::limits()
{
    QFETCH(QByteArray, request);
    VornHttpRequestParser parser;
    const Run run = feedWhole(parser, request);
    QTEST(run.outcomes, "outcomes");
    QTEST(parser.refusal().code, "code");
    // Refusals for size in this table carry a code but no log text, unlike the malformed requests,
    // which are told apart by theirs.
    QVERIFY(parser.refusal().logText.isEmpty());
}

// Each row gives only the start of the log text, which says which check refused the request: the
// request line, a header line, a length or contradicting lengths.
void tst_VornHttpRequestParser::malformedRefused_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QString>("logStart");
    const QString line = QString::fromUtf8("недопустимая строка запроса ");
    const QString field = QString::fromUtf8("недопустимая строка заголовка ");
    const QString length = QString::fromUtf8("недопустимая длина запроса. Content-Length: ");
    const QString ambiguous = QString::fromUtf8("неоднозначная длина запроса: ");
    const QByteArray get = "GET / HTTP/1.1\r\n";
    const QByteArray post = "POST /p HTTP/1.1\r\nContent-Type: text/plain\r\n";

    QTest::newRow("one word") << QByteArray("GARBAGE\r\n\r\n") << line;
    QTest::newRow("no version") << QByteArray("GET /v\r\n\r\n") << line;
    // The form is right but the version is not one that is served, and the refusal is the same as
    // for a garbled line.
    QTest::newRow("version 9.9") << QByteArray("GET / HTTP/9.9\r\n\r\n") << line;
    QTest::newRow("HTTPS as protocol") << QByteArray("GET / HTTPS/1.1\r\n\r\n") << line;
    // The protocol name is matched by case, while the method is not, as the lower-case get among
    // the well-formed rows shows.
    QTest::newRow("version in lower case") << QByteArray("GET / http/1.1\r\n\r\n") << line;
    QTest::newRow("empty target") << QByteArray("GET  HTTP/1.1\r\n\r\n") << line;
    QTest::newRow("target without slash") << QByteArray("GET x HTTP/1.1\r\n\r\n") << line;
    QTest::newRow("tabs as separators") << QByteArray("GET\t/\tHTTP/1.1\r\n\r\n") << line;
    QTest::newRow("leading spaces") << QByteArray("  GET / HTTP/1.1\r\n\r\n") << line;
    QTest::newRow("many words") << QByteArray("GET / HTTP/1.1 extra\r\n\r\n") << line;
    QTest::newRow("trailing space") << QByteArray("GET / HTTP/1.1 \r\n\r\n") << line;
    QTest::newRow("nul in the target") << QByteArray("GET /a\0b HTTP/1.1\r\n\r\n", 26) << line;
    QTest::newRow("carriage return in the line") << QByteArray("GET /a\rb HTTP/1.1\r\n\r\n") << line;
    QTest::newRow("method with a slash") << QByteArray("G/T / HTTP/1.1\r\n\r\n") << line;
    // Behind spaces these bytes are treated as a bad request line. The TlsHandshake outcome is
    // expected at the start or behind an empty line.
    QTest::newRow("tls behind spaces") << QByteArray("  \x16\x03\x01 / HTTP/1.1\r\n\r\n") << line;
    QTest::newRow("header without colon") << get + "no colon\r\n\r\n" << field;
    QTest::newRow("empty header name") << get + ": v\r\n\r\n" << field;
    QTest::newRow("blank before the colon") << get + "Host : h\r\n\r\n" << field;
    // A line that continues the one above by starting with blanks is refused, not joined to it.
    QTest::newRow("folded line") << get + "X-A: 1\r\n  2\r\n\r\n" << field;
    // A line of blanks is not the empty line that ends a head, so it counts as a bad field.
    QTest::newRow("line of blanks") << get + "  \r\nA: 1\r\n\r\n" << field;
    // The size is passed because a plain C string would stop at the NUL: 16 for the request line,
    // 6 for the field and 4 for the line ends make 26.
    QTest::newRow("nul in a value") << QByteArray("GET / HTTP/1.1\r\nX: v\0w\r\n\r\n", 26) << field;
    // Counted the same way: 16, then 1 for the NUL, 4 for the field and 4 for the line ends, 25 in
    // all.
    QTest::newRow("nul first in a line") << QByteArray("GET / HTTP/1.1\r\n\0X: v\r\n\r\n", 25) << field;
    QTest::newRow("carriage return in a value") << get + "X: a\rb\r\n\r\n" << field;
    QTest::newRow("length with a sign") << post + "Content-Length: +5\r\n\r\nhello" << length;
    QTest::newRow("length not a number") << post + "Content-Length: 12x\r\n\r\n" << length;
    QTest::newRow("negative length") << post + "Content-Length: -5\r\n\r\n" << length;
    QTest::newRow("empty length") << post + "Content-Length:\r\n\r\n" << length;
    // The length is checked on a GET too, because it decides where the next request on the
    // connection begins.
    QTest::newRow("length on a get") << get + "Content-Length: x\r\n\r\n" << length;
    QTest::newRow("two different lengths") << post + "Content-Length: 3\r\nContent-Length: 4\r\n\r\nabcd" << ambiguous;
    QTest::newRow("a list of different lengths") << post + "Content-Length: 3, 4\r\n\r\nabcd" << ambiguous;
    // A length together with chunked coding gives two answers to where the body ends, so the
    // request is refused in either order of the fields and even when the length is 0.
    QTest::newRow("length and chunked") << post + "Content-Length: 4\r\nTransfer-Encoding: chunked\r\n\r\nabcd"
                                        << ambiguous;
    QTest::newRow("chunked and length on a get") << get + "Transfer-Encoding: chunked\r\nContent-Length: 0\r\n\r\n"
                                                 << ambiguous;
}

// A malformed request is refused with 400 before anything of it is used,
// and what follows it is never read as a request.
void tst_VornHttpRequestParser::malformedRefused()
{
    QFETCH(QByteArray, request);
    QFETCH(QString, logStart);
    VornHttpRequestParser parser;
    const Run run = feedWhole(parser, request);
    // RequestStarted still comes first, so a caller that sees it cannot yet rely on the request
    // being valid.
    QCOMPARE(run.outcomes, (QStringList{"RequestStarted", "Refused"}));
    QCOMPARE(parser.refusal().code, 400);
    QVERIFY2(parser.refusal().logText.startsWith(logStart), qPrintable(parser.refusal().logText));
    // The log text quotes input, and some rows contain NUL bytes, which must not reach the log as
    // they are.
    QVERIFY(!parser.refusal().logText.contains(QChar(0)));
}

void tst_VornHttpRequestParser::emptyLinesBeforeRequest()
{
    VornHttpRequestParser parser;
    // Two empty lines, one ended by CR LF and one by a bare LF, come first. They are skipped
    // without an outcome and must not appear in the stored head.
    const Run run = feedWhole(parser, "\r\n\nGET /after HTTP/1.1\r\n\r\n");
    QCOMPARE(run.outcomes, s_head);
    QCOMPARE(parser.request().path, QString("/after"));
    QCOMPARE(parser.request().head.text(), QString("GET /after HTTP/1.1\r\n\r\n"));
}

void tst_VornHttpRequestParser::connectionKept_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<bool>("endsConnection");
    QTest::newRow("1.1") << QByteArray("GET / HTTP/1.1\r\n\r\n") << false;
    QTest::newRow("1.1 close") << QByteArray("GET / HTTP/1.1\r\nConnection: close\r\n\r\n") << true;
    // The option is found inside a comma-separated list and without regard to case.
    QTest::newRow("1.1 Close in a list") << QByteArray("GET / HTTP/1.1\r\nConnection: Upgrade, Close\r\n\r\n") << true;
    // The default depends on the version: 1.1 keeps the connection unless told to close, 1.0 ends
    // it unless told to keep it. If both options are given, close wins.
    QTest::newRow("1.0") << QByteArray("GET / HTTP/1.0\r\n\r\n") << true;
    QTest::newRow("1.0 keep-alive") << QByteArray("GET / HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n") << false;
    QTest::newRow("1.0 keep-alive and close") << QByteArray("GET / HTTP/1.0\r\nConnection: keep-alive, close\r\n\r\n")
                                             << true;
    QTest::newRow("1.0 post") << QByteArray("POST / HTTP/1.0\r\nContent-Type: text/plain\r\nContent-Length: 0\r\n\r\n")
                              << true;
}

void tst_VornHttpRequestParser::connectionKept()
{
    QFETCH(QByteArray, request);
    VornHttpRequestParser parser;
    const Run run = feedWhole(parser, request);
    // Without this check a refused request could pass the row by accident, since only the flag is
    // compared below.
    QVERIFY(!run.outcomes.contains("Refused"));
    QTEST(parser.endsConnection(), "endsConnection");
}

void tst_VornHttpRequestParser::traversal_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<bool>("refused");
    QTest::newRow("dot dot") << QByteArray("/../etc/passwd") << true;
    QTest::newRow("inner dot dot") << QByteArray("/stat/a/../../etc/passwd") << true;
    // The check has to run on the decoded path, as the raw target contains no ".." at all.
    QTest::newRow("encoded dots") << QByteArray("/%2e%2e/etc/passwd") << true;
    QTest::newRow("mixed case encoding") << QByteArray("/stat/%2E%2e/x") << true;
    // Decoded, this is /stat/../../etc, so an encoded slash must separate path elements just like
    // a plain one.
    QTest::newRow("encoded slash") << QByteArray("/stat/..%2f..%2fetc") << true;
    // Backslashes count as separators as well, or the dots between them would pass as part of a
    // longer name.
    QTest::newRow("backslash") << QByteArray("/stat/..\\..\\etc") << true;
    QTest::newRow("encoded backslash") << QByteArray("/stat/%5c..%5cetc") << true;
    QTest::newRow("single dot") << QByteArray("/./x") << true;
    QTest::newRow("trailing dot dot") << QByteArray("/a/..") << true;
    QTest::newRow("encoded nul") << QByteArray("/a%00.txt") << true;
    QTest::newRow("encoded control") << QByteArray("/a%1fb") << true;
    QTest::newRow("encoded delete") << QByteArray("/a%7fb") << true;
    // Dots are refused only where they make up a whole element, "." or "..". Names that merely
    // contain, start with or end in dots are ordinary, and so are three dots.
    QTest::newRow("dots inside a name") << QByteArray("/a..b/c") << false;
    QTest::newRow("hidden name") << QByteArray("/.well-known/x") << false;
    QTest::newRow("name ending in a dot") << QByteArray("/a/b.") << false;
    QTest::newRow("three dots") << QByteArray("/.../x") << false;
}

void tst_VornHttpRequestParser::traversal()
{
    QFETCH(QByteArray, target);
    QFETCH(bool, refused);
    VornHttpRequestParser parser;
    const Run run = feedWhole(parser, "GET " + target + " HTTP/1.1\r\n\r\n");
    const QStringList outcomes = refused ? QStringList{"RequestStarted", "Refused"} : s_head;
    QCOMPARE(run.outcomes, outcomes);
    QCOMPARE(parser.refusal().code, refused ? 400 : 0);
    // Comparing the result of startsWith with the flag tests both directions: refused rows must
    // have this text, and accepted rows must not.
    QCOMPARE(parser.refusal().logText.startsWith(QString::fromUtf8("недопустимый путь запроса GET ")), refused);
}

void tst_VornHttpRequestParser::headFields()
{
    VornHttpRequestParser parser;
    feedWhole(parser, "GET / HTTP/1.1\r\ncontent-TYPE:  text/x \r\nX-Token: t1\r\nx-token: t2\r\nAuthorization: Basic dTpw\r\n"
                      "Cookie: a=1; Name=x=y; b\r\nOrigin: http://o.example\r\nx-forwarded-FOR-: "
                      "\xd0\x9f\xd1\x80\xd0\xb8 \xc2\xa0\r\n\r\n");
    const VornHttpRequest& r = parser.request();
    // Seven fields were sent, but names are brought to one spelling, so X-Token and x-token share
    // an entry and six keys remain. They come sorted, not in the order sent.
    QCOMPARE(r.head.map().keys(), (QStringList{"Authorization", "Content-Type", "Cookie", "Origin", "X-Forwarded-For-", "X-Token"}));
    // The value is followed by a space and a no-break space (bytes C2 A0), and both are trimmed
    // away.
    QCOMPARE(r.headerValue("X-Forwarded-For-"), QString::fromUtf8("При"));
    QCOMPARE(r.headerValue("CONTENT-type"), QString("text/x"));
    // The later of two fields with the same name wins.
    QCOMPARE(r.headerValue("X-Token"), QString("t2"));
    QVERIFY(r.headerValue("Nope").isNull());
    // The beginning of a stored name must not match, so the lookup has to compare whole names.
    QVERIFY(r.headerValue("X-Tok").isNull());
    // A value found by its name is the one the map of every header holds.
    const QMap<QString, QString>& all = r.head.map();
    for (auto it = all.cbegin(); it != all.cend(); ++it)
        QCOMPARE(r.headerValue(it.key()), it.value());
    QCOMPARE(r.auth, QString("dTpw"));
    // The pair sent was Name=x=y, and the value ends at its second equals sign, so y is dropped.
    QCOMPARE(r.cookie, QString("x"));
    // The lone b has no equals sign and gets no entry.
    QCOMPARE(r.cookies.keys(), (QStringList{"Name", "a"}));
    QCOMPARE(r.origin, QString("http://o.example"));
    QVERIFY(r.hasOrigin);
}

void tst_VornHttpRequestParser::hostCompletesUrl_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<bool>("https");
    QTest::addColumn<QString>("url");
    // The last Host field supplies the name, but its port 9999 is replaced by the configured 8080.
    QTest::newRow("second host counts") << QByteArray("GET /x HTTP/1.1\r\nHost: first\r\nHost: second:9999\r\n\r\n")
                                        << false << "http://second:8080/x";
    QTest::newRow("https setting") << QByteArray("GET /x HTTP/1.1\r\nHost: h\r\n\r\n") << true << "https://h:8080/x";
    // A target that already names a host keeps both host and port, and the Host field is ignored.
    QTest::newRow("absolute target keeps its host") << QByteArray("GET http://t:1/x HTTP/1.1\r\nHost: h\r\n\r\n") << false
                                                    << "http://t:1/x";
    QTest::newRow("encoded target and query") << QByteArray("GET /a%20b/?q=1 HTTP/1.1\r\nHost: h\r\n\r\n") << false
                                              << "http://h:8080/a b/?q=1";
    // Without a Host field the host stays empty. The request is still accepted and the URL is
    // built with the port alone.
    QTest::newRow("no host header") << QByteArray("GET /x/ HTTP/1.1\r\n\r\n") << false << "http://:8080/x/";
}

void tst_VornHttpRequestParser::hostCompletesUrl()
{
    QFETCH(QByteArray, request);
    QFETCH(bool, https);
    VornHttpSettings settings = testSettings();
    settings.https = https;
    VornHttpRequestParser parser;
    feedWhole(parser, request, settings);
    // toString shows the URL in readable form, which is why the expected text has a space where
    // the request had %20.
    QTEST(parser.request().url().toString(), "url");
}

void tst_VornHttpRequestParser::bodies_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QStringList>("outcomes");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("left");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("logText");
    const QByteArray post = "POST /p HTTP/1.1\r\n";
    const QStringList refused{"RequestStarted", "Refused"};
    const QByteArray plain = "Content-Type: text/plain\r\n";

    QTest::newRow("body then a pipelined request") << post + plain + "Content-Length: 4\r\n\r\nbodyGET / HTTP/1.1\r\n\r\n"
                                                   << s_body << QByteArray("body") << QByteArray("GET / HTTP/1.1\r\n\r\n") << 0
                                                   << QString();
    QTest::newRow("empty body") << post + plain + "Content-Length: 0\r\n\r\n" << s_body << QByteArray() << QByteArray() << 0
                                << QString();
    // The limit is inclusive: 100 bytes pass, and the row announcing 101 is refused.
    QTest::newRow("body at the limit") << post + plain + "Content-Length: 100\r\n\r\n" + QByteArray(100, 'x') << s_body
                                       << QByteArray(100, 'x') << QByteArray() << 0 << QString();
    // Ten bytes are announced and four arrive. Those four are handed out without waiting for the
    // rest, and BodyComplete is missing.
    QTest::newRow("body not complete") << post + plain + "Content-Length: 10\r\n\r\n0123"
                                       << QStringList{"RequestStarted", "BodyStarts"} << QByteArray("0123") << QByteArray()
                                       << 0 << QString();
    QTest::newRow("no length") << post + plain + "\r\n" << refused << QByteArray() << QByteArray() << 411
                               << QString::fromUtf8("необходима длина POST запроса. Content-Length не найден");
    // Digits too many for an integer are still a valid number, so the answer is 413 for size, not
    // the 400 given for a malformed length.
    QTest::newRow("length too large to hold") << post + plain + "Content-Length: 99999999999999999999999\r\n\r\n" << refused
                                              << QByteArray() << QByteArray() << 413
                                              << QString::fromUtf8("ограничение на объем файла 100");
    // No body bytes are supplied here: the refusal follows from the announced length, before any
    // of the body is accepted.
    QTest::newRow("over the limit") << post + plain + "Content-Length: 101\r\n\r\n" << refused << QByteArray() << QByteArray()
                                    << 413 << QString::fromUtf8("ограничение на объем файла 100");
    QTest::newRow("no type") << post + "Content-Length: 4\r\n\r\n" << refused << QByteArray() << QByteArray() << 415
                             << QString::fromUtf8("не указан тип POST запроса. Content-Type не найден");
    QTest::newRow("multipart without parameters") << post + "Content-Type: multipart/form-data\r\nContent-Length: 4\r\n\r\n"
                                                  << refused << QByteArray() << QByteArray() << 417
                                                  << QString::fromUtf8("указан тип POST запроса. Content-Type не однозначен");
    QTest::newRow("parameter without value") << post + "Content-Type: multipart/form-data; x\r\nContent-Length: 4\r\n\r\n"
                                             << refused << QByteArray() << QByteArray() << 417
                                             << QString::fromUtf8("атрибут boundary должен иметь имя и значение");
    // Parameters that are well formed but lack a boundary get the same 417 as missing ones, so the
    // log text is what tells the cases apart.
    QTest::newRow("no boundary") << post + "Content-Type: multipart/form-data; a=b\r\nContent-Length: 4\r\n\r\n" << refused
                                 << QByteArray() << QByteArray() << 417 << QString::fromUtf8("поле boundary не найдено");
}

void tst_VornHttpRequestParser::bodies()
{
    QFETCH(QByteArray, request);
    VornHttpRequestParser parser;
    const Run run = feedWhole(parser, request);
    QTEST(run.outcomes, "outcomes");
    QTEST(run.body, "body");
    QTEST(run.left, "left");
    QTEST(parser.refusal().code, "code");
    QTEST(parser.refusal().logText, "logText");
    // Only a complete body has a length to compare with the bytes received. The rows that get this
    // far all use text/plain.
    if (run.outcomes == s_body) {
        QCOMPARE(parser.request().bodyLength, run.body.size());
        QCOMPARE(parser.request().bodyType, QString("text/plain"));
    }
}

void tst_VornHttpRequestParser::unreadBody_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<bool>("endsConnection");
    QTest::addColumn<QString>("nextPath");
    // The first request here is 26 bytes long: 22 for its line and 4 for the two line ends. A
    // Content-Length of 26 covers exactly that, so skipping it must land on /b.
    const QByteArray rest = "GET /smuggled HTTP/1.1\r\n\r\nGET /b HTTP/1.1\r\n\r\n";
    QTest::newRow("known length is skipped") << QByteArray("GET /a HTTP/1.1\r\nContent-Length: 26\r\n\r\n") + rest << false
                                             << "/b";
    // The end of a chunked body is not worked out here, so the parser asks for the connection to
    // end. The path /smuggled shows that it skips nothing itself: the caller has to honour
    // endsConnection and not feed the rest.
    QTest::newRow("chunked ends the connection") << QByteArray("GET /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n") + rest
                                                 << true << "/smuggled";
    // At 101 the length is over the limit of 100, so the body is not skipped either, and the
    // connection has to end.
    QTest::newRow("length over the limit ends the connection")
        << QByteArray("GET /a HTTP/1.1\r\nContent-Length: 101\r\n\r\n") + rest << true << "/smuggled";
}

// A body that no one reads is not taken for the next request.
void tst_VornHttpRequestParser::unreadBody()
{
    QFETCH(QByteArray, head);
    VornHttpRequestParser parser;
    const Run first = feedWhole(parser, head);
    // Asked before reset, while the first request is still the current one.
    QTEST(parser.endsConnection(), "endsConnection");
    parser.reset();
    // The same parser is used again on purpose, so that anything it remembers about the unread
    // body takes effect on the leftover bytes.
    const Run second = feedWhole(parser, first.left);
    QCOMPARE(second.outcomes, s_head);
    QTEST(parser.request().path, "nextPath");
}

void tst_VornHttpRequestParser::tlsHandshake_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("outcomes");
    // These bytes hold no line end, so the handshake must be recognised without waiting for a
    // complete line, and no RequestStarted comes before it.
    QTest::newRow("first byte") << QByteArray::fromHex("16030100a5010000a10303") << QStringList{"TlsHandshake"};
    QTest::newRow("behind an empty line") << QByteArray::fromHex("0d0a16030100a5010000a10303") << QStringList{"TlsHandshake"};
}

void tst_VornHttpRequestParser::tlsHandshake()
{
    QFETCH(QByteArray, bytes);
    VornHttpRequestParser parser;
    QTEST(feedWhole(parser, bytes).outcomes, "outcomes");
}

// Bytes behind a complete request wait until its answer has reset the parser.
void tst_VornHttpRequestParser::answerPendingHoldsBytes()
{
    VornHttpRequestParser parser;
    QByteArray bytes = "GET /1 HTTP/1.1\r\n\r\nGET /2 HTTP/1.1\r\n\r\n";
    const Run first = feedWhole(parser, bytes);
    QCOMPARE(parser.state(), State::AnswerPending);
    parser.holdBehindAnswer();
    QCOMPARE(parser.state(), State::BytesBehindAnswer);
    // A copy is needed because feed may change the buffer it is given, and the comparison below
    // must prove that it took nothing.
    QByteArray held = first.left;
    QCOMPARE(parser.feed(held, testSettings()), Outcome::NeedMore);
    QCOMPARE(held, first.left);
    parser.reset();
    // reset leads straight back to AwaitingRequest even though bytes were held. It does not parse
    // them, so the caller has to feed them again, as the next line does.
    QCOMPARE(parser.state(), State::AwaitingRequest);
    feedWhole(parser, held);
    QCOMPARE(parser.request().path, QString("/2"));
}

// The URL and the method type stay until the next request line.
void tst_VornHttpRequestParser::resetKeepsUrlAndMethodType()
{
    VornHttpRequestParser parser;
    feedWhole(parser, "POST /first HTTP/1.1\r\nHost: h\r\nContent-Type: text/plain\r\nContent-Length: 0\r\n\r\n");
    parser.reset();
    QCOMPARE(parser.request().methodType, uint(VornHttpRequest::MethodPost));
    QCOMPARE(parser.request().url().toString(), QString("http://h:8080/first"));
    QCOMPARE(parser.request().pathInfo, QString("/"));
    // The path is cleared while pathInfo keeps its old value, so after a reset the two no longer
    // describe the same request.
    QVERIFY(parser.request().path.isEmpty());
}

// Supplies main, which creates the test object and runs its slots. The moc include after it is
// needed because a class with Q_OBJECT is declared in a source file instead of a header.
QTEST_MAIN(tst_VornHttpRequestParser)
#include "tst_vornhttprequestparser.moc"
