/*
 * Starts a service on a scratch tree of files and handler scripts, sends it HTTP requests and
 * compares status lines, headers and bodies with the expected bytes. One shared service is filled
 * and started in initTestCase and deleted in cleanupTestCase; cases that need another answer delay
 * or other server attributes build their own. Single requests go through ServiceTree::get, while
 * RawHttpClient serves where the order of requests or the reuse of a connection matters. headOf
 * and headerOf cut the answers apart for the checks.
 */
#include <QProcess>
#include <QtTest>

#include "rawhttpclient.h"
#include "servicetree.h"

// Answers of the real service as browsers and curl see them: the types of
// static files, validators and ranges, deflate for text answers, and the
// MIME queries of scripts.
class tst_HttpAnswers : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs this before the cases, and a failed check here keeps them from running, so they
    // may take the shared service as started.
    void initTestCase();
    void cleanupTestCase();
    // A slot with _data after a case's name is no case itself: QtTest calls it first and then runs
    // the case once for each row it made.
    void typesOfStaticFiles_data();
    void typesOfStaticFiles();
    void typeFollowsChangedContent();
    void keptFileFollowsAChangeAtOnce();
    void handlerAnswersWithTheFileItChanged();
    void notModifiedHasNoBody();
    void ranges_data();
    void ranges();
    void rangePastTheEnd();
    void deflate_data();
    void deflate();
    void deflateReadByCurl();
    void deflateSwitchedOff();
    void mimeQueries();

private:
    // Owned by this object from initTestCase to cleanupTestCase. Files that a case writes into its
    // tree stay there for later cases, so a case that changes a file uses a name of its own, as
    // with meter.dat.
    ServiceTree* m_service = nullptr;
    // The 1000 bytes of stat/numbers.bin. The byte at offset i is the digit i % 10, so the
    // expected body of a range is a plain mid() of it.
    QByteArray m_numbers;
};

namespace {

// Whether the host has read everything the client at `clientPort` sent it:
// the host's end of that connection, an IPv4 one or one mapped into IPv6,
// has nothing left in its receive queue.
bool hostHasRead(quint16 hostPort, quint16 clientPort)
{
    // The kernel's tables show ports as four upper-case hex digits: 8080 becomes ":1F90" and 80
    // becomes ":0050".
    const QByteArray local = ':' + QByteArray::number(hostPort, 16).toUpper().rightJustified(4, '0');
    const QByteArray remote = ':' + QByteArray::number(clientPort, 16).toUpper().rightJustified(4, '0');
    // A connection over IPv4 to a dual-stack socket is listed in tcp6, so both tables are
    // searched; one that can't be opened is passed over.
    for (const QString& name : {QStringLiteral("/proc/net/tcp"), QStringLiteral("/proc/net/tcp6")}) {
        QFile table(name);
        if (!table.open(QIODevice::ReadOnly))
            continue;
        // On one machine both ends of a connection are listed, with their ports swapped. The
        // host's port in field 1 and the client's in field 2 pick the host's end.
        for (const QByteArray& line : table.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            // Field 4 holds the send and receive queues in hex, joined by a colon:
            // "00000000:0000002A" still has 42 bytes unread. Only the part after the colon counts
            // here.
            if (fields.size() > 4 && fields.at(1).endsWith(local) && fields.at(2).endsWith(remote))
                return fields.at(4).endsWith(":00000000");
        }
    }
    // A connection found in neither table counts as not read, so a caller that polls goes on
    // waiting.
    return false;
}

// /z/<n> answers n bytes of text; /z/raw/<n> the same through setHeader with
// the header lines of the query.
const char kText[] = "function ans(http) {\n"
                     "    var n = parseInt(http.pathLast), text = '';\n"
                     "    while (text.length < n) text += 'line ' + text.length + '\\n';\n"
                     "    text = text.substr(0, n);\n"
                     "    if (http.pathFirst != 'raw') { http.respPlainText(text); return; }\n"
                     "    http.setBody(text);\n"
                     "    http.setHeader(http.argByKey('h').split('|').join('\\r\\n') + '\\r\\n');\n"
                     "}\n";

// Gathers many MIME queries in one JSON object, which mimeQueries() checks key by key. The key
// fileName holds no name but whether that property is undefined, and table holds whether the list
// has more than 100 entries.
const char kMime[] = "function ans(http) {\n"
                     "    var html = http.mime_all('HTML'), file = http.mime('stat/none.json');\n"
                     "    http.respJSON({html: html.name, accept: html.accept, none: http.mime_all('no-such-suffix'),\n"
                     "                   htmlText: http.mime_isText('a.html'), txtText: http.mime_isText('a.txt'),\n"
                     "                   css: http.mime_name('a.css'), svgSuffixes: http.mime_suffix('a.svg'),\n"
                     "                   fileName: file.fileName === undefined, fileType: file.name,\n"
                     "                   bySuffix: http.mime_all().png.name, table: http.mime_all_lst().length > 100,\n"
                     "                   server: server.mime_ext('css').name, serverText: server.mime_isText('a.css')});\n"
                     "}\n";

QByteArray headOf(const QByteArray& answer)
{
    // Keeps the line end of the last header, so a search for whole header lines finds that one
    // too. Without a blank line indexOf gives -1 and at most one character is left, in which
    // headerOf finds nothing.
    return answer.left(answer.indexOf("\r\n\r\n") + 2);
}

// The name has to follow a line end, so it can't match inside a value, and its letter case must
// agree. A missing header gives an empty array, just as an empty value does.
QByteArray headerOf(const QByteArray& answer, const QByteArray& name)
{
    const QByteArray head = headOf(answer);
    const int at = head.indexOf("\r\n" + name + ": ");
    if (at < 0)
        return QByteArray();
    // Skips four characters besides the name, the line end before it and the ": " after it: for
    // ETag the value starts at offset at + 8.
    const int from = at + 4 + name.size();
    return head.mid(from, head.indexOf("\r\n", from) - from);
}

}  // namespace

// Scripts are added before serve(). When the start fails, the service's own output becomes the
// failure message.
void tst_HttpAnswers::initTestCase()
{
    m_service = new ServiceTree;
    QVERIFY(m_service->isReady());
    ScratchInstall& tree = m_service->install();
    for (int i = 0; i < 1000; ++i)
        m_numbers += char('0' + i % 10);
    QVERIFY(tree.writeFile("stat/numbers.bin", m_numbers));
    QVERIFY(tree.writeFile("stat/page.html", "<html><body>page</body></html>"));
    QVERIFY(tree.writeFile("stat/style.css", "b { color: red }"));
    QVERIFY(tree.writeFile("stat/app.js", "var a = 1;"));
    QVERIFY(tree.writeFile("stat/pic.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"));
    QVERIFY(tree.writeFile("stat/pic.png", "\x89PNG\r\n\x1a\n"));
    QVERIFY(tree.writeFile("stat/data.json", "{\"a\": 1}"));
    QVERIFY(tree.writeFile("stat/notes.txt", "a note"));
    // No pattern names these: their content decides.
    QVERIFY(tree.writeFile("stat/firmware.bin", QByteArray("\x7f\x00\x01\xfe\xff\x00\x02", 7)));
    QVERIFY(tree.writeFile("stat/readings.dat", "12.5;13.0;12.8\n"));
    m_service->addPost("z", kText);
    m_service->addPost("mime", kMime);
    QVERIFY2(m_service->serve(), qPrintable(m_service->output()));
}

// QtTest calls this after a failed initTestCase too; the pointer may then still be null, which
// delete accepts.
void tst_HttpAnswers::cleanupTestCase()
{
    delete m_service;
}

// Text types say their charset; others do not.
void tst_HttpAnswers::typesOfStaticFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("type");
    QTest::newRow("html") << "page.html" << QByteArray("text/html; charset=UTF-8");
    QTest::newRow("css") << "style.css" << QByteArray("text/css; charset=UTF-8");
    QTest::newRow("js") << "app.js" << QByteArray("application/javascript; charset=UTF-8");
    QTest::newRow("svg") << "pic.svg" << QByteArray("image/svg+xml; charset=UTF-8");
    QTest::newRow("png") << "pic.png" << QByteArray("image/png");
    QTest::newRow("json") << "data.json" << QByteArray("application/json; charset=UTF-8");
    QTest::newRow("txt") << "notes.txt" << QByteArray("text/plain; charset=UTF-8");
    // The suffix alone can't give the answer for this row and the .bin row below: the same .bin is
    // octet-stream for bytes with zeros among them and text for 1000 digits.
    QTest::newRow("bin of bytes") << "firmware.bin" << QByteArray("application/octet-stream");
    QTest::newRow("dat of text") << "readings.dat" << QByteArray("text/plain; charset=UTF-8");
    QTest::newRow("bin of digits") << "numbers.bin" << QByteArray("text/plain; charset=UTF-8");
}

void tst_HttpAnswers::typesOfStaticFiles()
{
    QFETCH(QString, file);
    const QByteArray answer = m_service->get(QStringLiteral("/stat/") + file);
    QVERIFY2(answer.startsWith("HTTP/1.1 200 OK\r\n"), answer.constData());
    // Compares the whole header value, so a lost charset fails just as a wrong type does.
    QTEST(headerOf(answer, "Content-Type"), "type");
}

// A type the content decided is read again once the file changes.
void tst_HttpAnswers::typeFollowsChangedContent()
{
    ScratchInstall& tree = m_service->install();
    QVERIFY(tree.writeFile("stat/meter.dat", "12.5;13.0;12.8\n"));
    // This first request gives the host a type to remember. Without it the check after the change
    // would pass even if old types were kept.
    QCOMPARE(headerOf(m_service->get("/stat/meter.dat"), "Content-Type"), QByteArray("text/plain; charset=UTF-8"));
    // The length is given because the bytes include zeros: made from the literal alone, the array
    // would stop at the first of them and hold one byte.
    QVERIFY(tree.writeFile("stat/meter.dat", QByteArray("\x7f\x00\x01\xfe\xff\x00\x02\x00", 8)));
    QCOMPARE(headerOf(m_service->get("/stat/meter.dat"), "Content-Type"), QByteArray("application/octet-stream"));
}

// A small file the host keeps in memory is answered as it is on disk from
// the first request sent after a change, even without an answer delay: on
// a kept-alive connection the next request follows the answer before at once.
void tst_HttpAnswers::keptFileFollowsAChangeAtOnce()
{
    // Has its own service because init.js sets the delay on the server object. No request goes to
    // p, whose script is empty; it is there to carry init.js.
    ServiceTree service;
    service.addPost("p", QString());
    QVERIFY(service.writeScript("p", "init.js", "server.delayAnsMs = 0;\n"));
    ScratchInstall& tree = service.install();
    // The change is repeated on twenty files, so a stale answer that depends on timing has twenty
    // chances to show.
    const int files = 20;
    for (int i = 0; i < files; ++i)
        QVERIFY(tree.writeFile(QStringLiteral("stat/k%1.txt").arg(i), "old text"));
    QVERIFY2(service.serve(), qPrintable(service.output()));
    // Only a file whose last change is a second old is kept.
    const QFileInfo last(tree.path(QStringLiteral("stat/k%1.txt").arg(files - 1)));
    // This file was written last, so once it is over two seconds old the others are too. That
    // leaves a second of margin over the rule above.
    QTRY_VERIFY_WITH_TIMEOUT(last.metadataChangeTime().msecsTo(QDateTime::currentDateTime()) > 2000, 10000);
    RawHttpClient client(service.httpPort());
    QVERIFY(client.isConnected());
    for (int i = 0; i < files; ++i) {
        const QByteArray get = QStringLiteral("GET /k%1.txt HTTP/1.1\r\nHost: h\r\n\r\n").arg(i).toLatin1();
        // Asked twice before the change: the first request can bring the file into memory, and the
        // second can then be answered from there.
        for (int kept = 0; kept < 2; ++kept) {
            client.send(get);
            QCOMPARE(ServiceTree::bodyOf(client.nextAnswer()), QByteArray("old text"));
        }
        // Old and new text are both eight bytes long, so the file's size can't give the change
        // away.
        QVERIFY(tree.writeFile(QStringLiteral("stat/k%1.txt").arg(i), "new text"));
        client.send(get);
        QCOMPARE(ServiceTree::bodyOf(client.nextAnswer()), QByteArray("new text"));
    }
}

// A handler that rewrites a small file and then answers with it sends what
// it wrote, though another request looked at the file while this one waited.
void tst_HttpAnswers::handlerAnswersWithTheFileItChanged()
{
    ServiceTree service;
    service.addPost("p", QStringLiteral(
        "function ans(http) {\n"
        "    var target = server.parseSpecialFileName('stat@r.txt');\n"
        "    server.remFile(target);\n"
        "    server.copyFile(server.parseSpecialFileName('stat@new.src'), target);\n"
        "    http.respFile('stat@r.txt');\n"
        "}\n"));
    // The delay gives the writer's request time to arrive while the reader's, sent first, is still
    // waiting for its answer.
    QVERIFY(service.writeScript("p", "init.js", "server.delayAnsMs = 300;\n"));
    ScratchInstall& tree = service.install();
    QVERIFY(tree.writeFile("stat/r.txt", "old text"));
    QVERIFY(tree.writeFile("stat/new.src", "new text"));
    QVERIFY2(service.serve(), qPrintable(service.output()));
    const QFileInfo file(tree.path(QStringLiteral("stat/r.txt")));
    // The file must be old enough to be kept in memory; otherwise there would be no kept old text
    // that the writer's answer could wrongly use.
    QTRY_VERIFY_WITH_TIMEOUT(file.metadataChangeTime().msecsTo(QDateTime::currentDateTime()) > 2000, 10000);
    RawHttpClient reader(service.httpPort());
    RawHttpClient writer(service.httpPort());
    QVERIFY(reader.isConnected() && writer.isConnected());
    reader.send("GET /r.txt HTTP/1.1\r\nHost: h\r\n\r\n");
    // Two connections have no order between them, so the writer holds back until the host has
    // taken the reader's request. Sent too early, its handler could change the file first and the
    // reader would get the new text.
    QTRY_VERIFY(hostHasRead(service.httpPort(), reader.socket().localPort()));
    writer.send("GET /p/ HTTP/1.1\r\nHost: h\r\n\r\n");
    QCOMPARE(ServiceTree::bodyOf(reader.nextAnswer()), QByteArray("old text"));
    QCOMPARE(ServiceTree::bodyOf(writer.nextAnswer()), QByteArray("new text"));
}

// The validator in any letter case gets a bare 304, and the connection
// reads the next request as one.
void tst_HttpAnswers::notModifiedHasNoBody()
{
    const QByteArray first = m_service->get("/stat/numbers.bin");
    const QByteArray etag = headerOf(first, "ETag");
    // A missing ETag gives size 0 and fails here, before an empty validator goes into the next
    // request.
    QCOMPARE(etag.size(), 32);
    RawHttpClient client(m_service->httpPort());
    // Both requests leave in one send. Stray bytes after the 304 would be taken for the start of
    // the second answer, and the check of its 200 line would fail.
    client.send("GET /stat/numbers.bin HTTP/1.1\r\nIf-None-Match: " + etag.toUpper()
                + "\r\n\r\nGET /stat/numbers.bin HTTP/1.1\r\nIf-None-Match: other\r\n\r\n");
    const QByteArray unchanged = client.nextAnswer();
    QVERIFY2(unchanged.startsWith("HTTP/1.1 304 Error\r\n"), unchanged.constData());
    QVERIFY(unchanged.endsWith("\r\n\r\n"));
    QVERIFY(!unchanged.contains("Content-Length"));
    const QByteArray changed = client.nextAnswer();
    QVERIFY2(changed.startsWith("HTTP/1.1 200 OK\r\n"), changed.constData());
    QCOMPARE(ServiceTree::bodyOf(changed), m_numbers);
}

// Both ends are inclusive offsets into the 1000 bytes: an open range ends at 999, and "-10" starts
// at 1000 - 10 = 990.
void tst_HttpAnswers::ranges_data()
{
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::newRow("open from 100") << QByteArray("bytes=100-") << 100 << 999;
    QTest::newRow("closed 100 to 199") << QByteArray("bytes=100-199") << 100 << 199;
    QTest::newRow("open from 0") << QByteArray("bytes=0-") << 0 << 999;
    QTest::newRow("last 10") << QByteArray("bytes=-10") << 990 << 999;
}

void tst_HttpAnswers::ranges()
{
    QFETCH(QByteArray, range);
    QFETCH(int, from);
    QFETCH(int, to);
    const QByteArray answer = m_service->get("/stat/numbers.bin", "Range: " + range + "\r\n");
    QVERIFY2(answer.startsWith("HTTP/1.1 206 Partial Content\r\n"), answer.constData());
    // With inclusive ends the count is to - from + 1, so 100 to 199 is 100 bytes; the mid() below
    // takes the same count.
    QCOMPARE(headerOf(answer, "Content-Length"), QByteArray::number(to - from + 1));
    QCOMPARE(headerOf(answer, "Content-Range"), "bytes " + QByteArray::number(from) + "-" + QByteArray::number(to) + "/1000");
    QCOMPARE(ServiceTree::bodyOf(answer), m_numbers.mid(from, to - from + 1));
}

void tst_HttpAnswers::rangePastTheEnd()
{
    // The last byte has offset 999, so 1000 is the smallest start that no byte can answer. A plain
    // request afterwards must still get the whole file.
    const QByteArray answer = m_service->get("/stat/numbers.bin", "Range: bytes=1000-\r\n");
    QVERIFY2(answer.startsWith("HTTP/1.1 416 "), answer.constData());
    QCOMPARE(ServiceTree::bodyOf(m_service->get("/stat/numbers.bin")), m_numbers);
}

// The size column is the length of the text before compression. The limit lies between the first
// two rows: 511 bytes stay plain, 512 are compressed.
void tst_HttpAnswers::deflate_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QByteArray>("accept");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("compressed");
    const QByteArray both = "gzip, deflate";
    QTest::newRow("below the size rule") << "/z/text/511" << both << 511 << false;
    QTest::newRow("at the size rule") << "/z/text/512" << both << 512 << true;
    QTest::newRow("above the size rule") << "/z/text/600" << both << 600 << true;
    QTest::newRow("client without deflate") << "/z/text/600" << QByteArray("gzip") << 600 << false;
    // A weight of 0 means the client does not accept the encoding, so finding the word deflate in
    // the header is not enough.
    QTest::newRow("deflate refused by weight") << "/z/text/600" << QByteArray("gzip, deflate;q=0") << 600 << false;
    QTest::newRow("no accept-encoding") << "/z/text/600" << QByteArray() << 600 << false;
    QTest::newRow("handler head of text") << "/z/raw/600?h=Content-Type:%20text/html" << both << 600 << true;
    // %7C is the | at which the script splits its header lines, so this handler sends a
    // Content-Encoding of its own and its body must pass through as it is.
    QTest::newRow("handler head already encoded")
        << "/z/raw/600?h=Content-Type:%20text/html%7CContent-Encoding:%20gzip" << both << 600 << false;
    QTest::newRow("image") << "/z/raw/600?h=Content-Type:%20image/png" << both << 600 << false;
}

void tst_HttpAnswers::deflate()
{
    QFETCH(QString, target);
    QFETCH(QByteArray, accept);
    QFETCH(int, size);
    QFETCH(bool, compressed);
    // An empty accept value means a request with no Accept-Encoding line at all, not one with an
    // empty value.
    const QByteArray header = accept.isEmpty() ? QByteArray() : "Accept-Encoding: " + accept + "\r\n";
    const QByteArray answer = m_service->get(target, header);
    QVERIFY2(answer.startsWith("HTTP/1.1 200 OK\r\n"), answer.constData());
    const QByteArray body = ServiceTree::bodyOf(answer);
    // Holds for plain and compressed rows alike: the length is that of the bytes sent, not of the
    // text behind them.
    QCOMPARE(headerOf(answer, "Content-Length"), QByteArray::number(body.size()));
    if (!compressed) {
        QCOMPARE(body.size(), size);
        // Names deflate rather than refusing any Content-Encoding, because one plain row carries
        // the handler's own gzip header.
        QVERIFY(!answer.contains("Content-Encoding: deflate"));
        QVERIFY(!answer.contains("\r\nCompression:"));
        return;
    }
    QVERIFY(body.size() < size);
    // The four lines must stand together in this order. Were 600 bytes packed into 90, the first
    // would read "Compression: 600 > 90" and Content-Length would be 90.
    const QByteArray lines = "\r\nCompression: " + QByteArray::number(size) + " > " + QByteArray::number(body.size())
                             + "\r\nContent-Encoding: deflate\r\nContent-Length: " + QByteArray::number(body.size())
                             + "\r\nVary: Accept-Encoding\r\n";
    QVERIFY2(headOf(answer).contains(lines), answer.constData());
}

// curl takes the raw deflate stream and gives back the text.
void tst_HttpAnswers::deflateReadByCurl()
{
    QProcess curl;
    // With --compressed curl asks for the encodings it knows and unpacks the answer, so the checks
    // below see text; a stream it can't decode gives an exit code other than 0.
    curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("--compressed"),
                                        QStringLiteral("http://127.0.0.1:%1/z/text/3000").arg(m_service->httpPort())});
    // Also false when curl can't be started, so a machine without it fails here and does not skip
    // the case.
    QVERIFY(curl.waitForFinished(20000));
    QCOMPARE(curl.exitCode(), 0);
    const QByteArray text = curl.readAllStandardOutput();
    QCOMPARE(text.size(), 3000);
    QVERIFY(text.startsWith("line 0\nline 7\n"));
}

// Same script and size as the 600-byte rows of deflate(), with a client that takes deflate, so the
// compressor attribute alone keeps the text plain. It is set before serve().
void tst_HttpAnswers::deflateSwitchedOff()
{
    ServiceTree service;
    QVERIFY(service.isReady());
    service.setServerAttributes(QStringLiteral("compressor=\"false\""));
    service.addPost("z", kText);
    QVERIFY2(service.serve(), qPrintable(service.output()));
    const QByteArray answer = service.get("/z/text/600", "Accept-Encoding: deflate\r\n");
    QVERIFY2(answer.startsWith("HTTP/1.1 200 OK\r\n"), answer.constData());
    QVERIFY(!answer.contains("Content-Encoding"));
    QCOMPARE(ServiceTree::bodyOf(answer).size(), 600);
}

void tst_HttpAnswers::mimeQueries()
{
    // A body that is no JSON object gives an empty object, and a missing key an undefined value.
    // That is not equal to QJsonValue(false), so a lost key can't pass for a false one.
    const QJsonObject seen = QJsonDocument::fromJson(ServiceTree::bodyOf(m_service->get("/mime/"))).object();
    // The script asks for 'HTML' in capitals, so this also shows that the letter case of a suffix
    // does not matter.
    QCOMPARE(seen.value("html").toString(), QStringLiteral("text/html"));
    QCOMPARE(seen.value("accept").toString(), QStringLiteral(".html,text/html"));
    QCOMPARE(seen.value("none"), QJsonValue(false));
    QCOMPARE(seen.value("htmlText"), QJsonValue(true));
    // text/plain's own parent is no text type.
    QCOMPARE(seen.value("txtText"), QJsonValue(false));
    QCOMPARE(seen.value("css").toString(), QStringLiteral("text/css"));
    QCOMPARE(seen.value("svgSuffixes").toString(), QStringLiteral("svg"));
    QCOMPARE(seen.value("fileName"), QJsonValue(true));
    // No case writes stat/none.json, so this type has to come from the name alone.
    QCOMPARE(seen.value("fileType").toString(), QStringLiteral("application/json"));
    QCOMPARE(seen.value("bySuffix").toString(), QStringLiteral("image/png"));
    QCOMPARE(seen.value("table"), QJsonValue(true));
    // The last two values come from the server object and not from http; both must know css as
    // well.
    QCOMPARE(seen.value("server").toString(), QStringLiteral("text/css"));
    QCOMPARE(seen.value("serverText"), QJsonValue(true));
}

// The class with Q_OBJECT is defined in a .cpp, so moc's output has to be included below it;
// without that its meta-object code would be undefined at link time.
QTEST_MAIN(tst_HttpAnswers)
#include "tst_httpanswers.moc"
