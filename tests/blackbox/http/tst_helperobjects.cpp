/*
 * Starts one service with four scripted posts and compares the JSON their handlers answer with
 * against fixed values. initTestCase() starts the service before the first test, and all tests
 * share it through m_service. Each test fetches one post through answerOf(). A missing field reads
 * as an empty string or 0, which no test expects, so it fails the comparison. The scripts and the
 * expected values must be changed together.
 */
#include <QtTest>

#include <QJsonDocument>
#include <QJsonObject>

#include "servicetree.h"

// The script helper objects in the real service: a post's handler uses
// them while it answers, and asks the service itself for a second post's
// answer on the way; another installs value types by name and uses them.
class tst_HelperObjects : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void handlerUsesTheHelpers();
    void requesterAsksTheServiceItself();
    void handlerInstallsValueTypes();

private:
    QJsonObject answerOf(const QString& target);

    ServiceTree* m_service = nullptr;
};

namespace {

// The average is (1 + 3) / 2 = 2. The note is written, closed and opened again, so the text read
// back comes from the file. The timer's interval is read without being set, which pins its default
// of 1000.
const char kHelpers[] =
    "function ans(http) {\n"
    "    var q = new DataQueue('chart');\n"
    "    q.append(1, new Date(1000)); q.append(3, new Date(2000));\n"
    "    var s = new StringQueue('events'); s.append('one');\n"
    "    var f = new File('notes'); f.open('data@note.txt', 'w'); f.write('note'); f.close();\n"
    "    f.open('data@note.txt'); var note = f.readAllStr(); f.close();\n"
    "    var t = new Timer('tick');\n"
    "    http.respJSON({ crc: jsext.printHex(jsext.crc16('123456789')), avg: q.valAvg, events: s.length,\n"
    "                    note: note, interval: t.interval, kinds: [String(jsext), typeof HostInfo].join() });\n"
    "}\n";

// asinc is switched off so that get() has finished before the status and text are read. The port
// comes from the server object because it is not known when this script is written. The service
// has to answer the peer post while this handler is still waiting.
const char kAsker[] =
    "function ans(http) {\n"
    "    var r = new HttpRequester('ask');\n"
    "    r.asinc = false; r.timeout = 5000;\n"
    "    r.get('http://127.0.0.1:' + server.http_port + '/peer/hello');\n"
    "    http.respJSON({ status: r.httpStatus, text: r.respStr(), error: r.errorString });\n"
    "}\n";

// QSomething is a name that must be refused, next to three that must be accepted. The UUID given
// to dns is the standard DNS namespace, from which genName() derives a name-based UUID. The host
// is in its ASCII form, so url and hostIDNA() can be told apart: one keeps "xn--bcher-kva.de", the
// other gives "bücher.de".
const char kValues[] =
    "function ans(http) {\n"
    "    var installed = [post.install('Uuid'), post.install('QUrl'), post.install('QLocale'),\n"
    "                     post.install('QSomething')].join();\n"
    "    post.setRelatedFunc(scriptEngine);\n"
    "    var dns = new Uuid('6ba7b810-9dad-11d1-80b4-00c04fd430c8');\n"
    "    var r = new HttpRequester('url'); r.url = 'https://xn--bcher-kva.de/a';\n"
    "    http.respJSON({ installed: installed, name: dns.genName('www.example.com').uuid,\n"
    "                    time: new Uuid().genTime().algorithm, url: r.url.url, host: r.url.hostIDNA(),\n"
    "                    rect: String(new QRect(new QPoint(1, 2), new QSize(3, 4))),\n"
    "                    month: new QLocale('German').monthName(3) });\n"
    "}\n";

// Echoes the path the handler sees, which shows that the request reached this post.
const char kPeer[] = "function ans(http) { http.respPlainText('peer:' + http.path); }\n";

}  // namespace

void tst_HelperObjects::initTestCase()
{
    m_service = new ServiceTree;
    QVERIFY(m_service->isReady());
    m_service->addPost("helpers", kHelpers);
    m_service->addPost("asker", kAsker);
    m_service->addPost("peer", kPeer);
    m_service->addPost("values", kValues);
    QVERIFY2(m_service->serve(), qPrintable(m_service->output()));
}

void tst_HelperObjects::cleanupTestCase()
{
    // QtTest calls this even when initTestCase() failed. Deleting a null pointer does nothing.
    delete m_service;
}

QJsonObject tst_HelperObjects::answerOf(const QString& target)
{
    const QByteArray answer = m_service->get(target);
    const QByteArray body = ServiceTree::bodyOf(answer);
    const QJsonDocument document = QJsonDocument::fromJson(body);
    // A failed comparison would show only an empty value, so the raw answer and the service's
    // output are printed here. The caller then gets an empty object.
    if (!document.isObject())
        qWarning() << answer << m_service->output();
    return document.object();
}

void tst_HelperObjects::handlerUsesTheHelpers()
{
    const QJsonObject answer = answerOf(QStringLiteral("/helpers/"));
    // The usual CRC-16/MODBUS check value for "123456789" is 0x4B37, printed here low byte first.
    QCOMPARE(answer.value(QStringLiteral("crc")).toString(), QStringLiteral("0x37 0x4B"));
    QCOMPARE(answer.value(QStringLiteral("avg")).toDouble(), 2.0);
    QCOMPARE(answer.value(QStringLiteral("events")).toInt(), 1);
    QCOMPARE(answer.value(QStringLiteral("note")).toString(), QStringLiteral("note"));
    QCOMPARE(answer.value(QStringLiteral("interval")).toInt(), 1000);
    QCOMPARE(answer.value(QStringLiteral("kinds")).toString(), QStringLiteral("JsExt,function"));
}

void tst_HelperObjects::requesterAsksTheServiceItself()
{
    const QJsonObject answer = answerOf(QStringLiteral("/asker/"));
    QCOMPARE(answer.value(QStringLiteral("status")).toInt(), 200);
    // The request went to /peer/hello, but the handler sees /hello: the post's name is taken off
    // the path.
    QCOMPARE(answer.value(QStringLiteral("text")).toString(), QStringLiteral("peer:/hello"));
    QCOMPARE(answer.value(QStringLiteral("error")).toString(), QStringLiteral("Ok"));
}

void tst_HelperObjects::handlerInstallsValueTypes()
{
    // The second round shows that the handler can install the same types again in a running
    // service and still get the same answers.
    for (int request = 0; request < 2; ++request) {
        const QJsonObject answer = answerOf(QStringLiteral("/values/"));
        QCOMPARE(answer.value(QStringLiteral("installed")).toString(), QStringLiteral("true,true,true,false"));
        QCOMPARE(answer.value(QStringLiteral("name")).toString(), QStringLiteral("2ed6657d-e927-568b-95e1-2665a8aea6a2"));
        QCOMPARE(answer.value(QStringLiteral("time")).toString(), QStringLiteral("timeBased"));
        QCOMPARE(answer.value(QStringLiteral("url")).toString(), QStringLiteral("https://xn--bcher-kva.de/a"));
        QCOMPARE(answer.value(QStringLiteral("host")).toString(), QStringLiteral("bücher.de"));
        QCOMPARE(answer.value(QStringLiteral("rect")).toString(), QStringLiteral("QRect(1,2, 3x4)"));
        QCOMPARE(answer.value(QStringLiteral("month")).toString(), QStringLiteral("März"));
    }
    // The refused type must also be reported in the log. Waiting for the line, rather than
    // searching once, allows for output that arrives after the answer.
    QVERIFY2(m_service->waitFor(QStringLiteral("не найдена обертка для 'QSomething'")), qPrintable(m_service->output()));
}

// Creates a QCoreApplication only, so the test needs no display.
QTEST_GUILESS_MAIN(tst_HelperObjects)
#include "tst_helperobjects.moc"
