#include <QtTest>

#include <QJsonDocument>
#include <QJsonObject>

#include "servicetree.h"

// The script helper objects in the real service: a post's handler uses
// them while it answers, and asks the service itself for a second post's
// answer on the way.
class tst_HelperObjects : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void handlerUsesTheHelpers();
    void requesterAsksTheServiceItself();

private:
    QJsonObject answerOf(const QString& target);

    ServiceTree* m_service = nullptr;
};

namespace {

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

const char kAsker[] =
    "function ans(http) {\n"
    "    var r = new HttpRequester('ask');\n"
    "    r.asinc = false; r.timeout = 5000;\n"
    "    r.get('http://127.0.0.1:' + server.http_port + '/peer/hello');\n"
    "    http.respJSON({ status: r.httpStatus, text: r.respStr(), error: r.errorString });\n"
    "}\n";

const char kPeer[] = "function ans(http) { http.respPlainText('peer:' + http.path); }\n";

}  // namespace

void tst_HelperObjects::initTestCase()
{
    m_service = new ServiceTree;
    QVERIFY(m_service->isReady());
    m_service->addPost("helpers", kHelpers);
    m_service->addPost("asker", kAsker);
    m_service->addPost("peer", kPeer);
    QVERIFY2(m_service->serve(), qPrintable(m_service->output()));
}

void tst_HelperObjects::cleanupTestCase()
{
    delete m_service;
}

QJsonObject tst_HelperObjects::answerOf(const QString& target)
{
    const QByteArray answer = m_service->get(target);
    const QByteArray body = ServiceTree::bodyOf(answer);
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        qWarning() << answer << m_service->output();
    return document.object();
}

void tst_HelperObjects::handlerUsesTheHelpers()
{
    const QJsonObject answer = answerOf(QStringLiteral("/helpers/"));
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
    QCOMPARE(answer.value(QStringLiteral("text")).toString(), QStringLiteral("peer:/hello"));
    QCOMPARE(answer.value(QStringLiteral("error")).toString(), QStringLiteral("Ok"));
}

QTEST_GUILESS_MAIN(tst_HelperObjects)
#include "tst_helperobjects.moc"
