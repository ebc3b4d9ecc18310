#include <QtTest>

#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>
#include <memory>
#include <vector>

#include "rawhttpclient.h"
#include "servicetree.h"

// A post's cmd script hands every request to a script thread and answers
// it from the thread's callback, while many connections ask at once and a
// second post answers in between. Run once with the service built under
// ThreadSanitizer as well (a build directory of its own).
class tst_ScriptThreads : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void callsFromCmdWhileServing();
    void stopsWithCallsInFlight();

private:
    ServiceTree* m_service = nullptr;
};

namespace {

constexpr int kConnections = 16;
constexpr int kRounds = 20;

// By the special name the reference shows, and called before the worker's
// engine is up: the call waits for it.
const char kInit[] =
    "var worker = new Thread('stuff@threads/worker.js');\n"
    "worker.isEval.connect(function () { post.log('i', 'thread ready'); });\n"
    "var first = {n: 0, list: [20, 1], bytes: new ByteArray('x'), when: new Date(0)};\n"
    "post.log('i', 'first call queued ' + worker.eval('work', [first], function (r) {\n"
    "    post.log('i', 'first call gave ' + r.sum);\n"
    "}));\n";

const char kWorker[] =
    "function work(o) {\n"
    "    var sum = 0;\n"
    "    for (var i = 0; i < o.list.length; ++i) sum += o.list[i];\n"
    "    var text = jsext.toBase64(o.bytes);\n"
    "    return {n: o.n, sum: sum, hex: o.bytes.toHex(), when: o.when, text: text, back: o};\n"
    "}\n";

// The connection waits in the post until the thread's callback answers it.
const char kCmd[] =
    "var seq = 0;\n"
    "function ans(http) {\n"
    "    var name = 'call' + (++seq);\n"
    "    var arg = {n: seq, list: [1, 2, 3], bytes: new ByteArray('abc'), when: new Date(1000)};\n"
    "    arg.self = arg;\n"
    "    var queued = worker.eval('work', [arg], function (result, second, third) {\n"
    "        var info = third || second, c = post.removeDelayConnection(name);\n"
    "        if (!c) return;\n"
    "        if (info.error !== 0) { c.respJSON({error: info.error}); return; }\n"
    "        c.respJSON({error: info.error, n: result.n, sum: result.sum, hex: result.hex,\n"
    "                    when: result.when.getTime(), text: result.text, cycle: result.back.self === result.back,\n"
    "                    thread: info.thread});\n"
    "    });\n"
    "    if (!queued) { http.respPlainText('refused'); return; }\n"
    "    post.moveConnectionToDelay(name);\n"
    "}\n";

const char kPlain[] = "function ans(http) { http.respPlainText('plain:' + http.path); }\n";

QByteArray getRequest(const QByteArray& target)
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

} // namespace

void tst_ScriptThreads::initTestCase()
{
    m_service = new ServiceTree;
    QVERIFY(m_service->isReady());
    m_service->addPost("threads", kCmd);
    m_service->addPost("plain", kPlain);
    QVERIFY(m_service->writeScript("threads", "init.js", kInit));
    QVERIFY(m_service->writeScript("threads", "worker.js", kWorker));
    QVERIFY2(m_service->serve(), qPrintable(m_service->output()));
    QVERIFY2(m_service->waitFor(QStringLiteral("thread ready")), qPrintable(m_service->output()));
    QVERIFY2(m_service->waitFor(QStringLiteral("first call queued true")), qPrintable(m_service->output()));
    QVERIFY2(m_service->waitFor(QStringLiteral("first call gave 21")), qPrintable(m_service->output()));
}

void tst_ScriptThreads::cleanupTestCase()
{
    delete m_service;
}

void tst_ScriptThreads::callsFromCmdWhileServing()
{
    std::vector<std::unique_ptr<RawHttpClient>> clients;
    for (int i = 0; i < kConnections; ++i)
        clients.push_back(std::make_unique<RawHttpClient>(m_service->httpPort()));
    RawHttpClient plain(m_service->httpPort());
    QString thread;
    QSet<int> seen;
    for (int round = 0; round < kRounds; ++round) {
        for (auto& client : clients)
            client->send(getRequest("/threads/work"));
        plain.send(getRequest("/plain/between"));
        QCOMPARE(ServiceTree::bodyOf(plain.nextAnswer(10000)), QByteArray("plain:/between"));
        for (auto& client : clients) {
            const QByteArray answer = client->nextAnswer(10000);
            const QJsonObject reply = QJsonDocument::fromJson(ServiceTree::bodyOf(answer)).object();
            QVERIFY2(reply.value(QStringLiteral("error")).toInt(-9) == 0, answer.constData());
            QCOMPARE(reply.value(QStringLiteral("sum")).toInt(), 6);
            QCOMPARE(reply.value(QStringLiteral("hex")).toString(), QStringLiteral("0x61 0x62 0x63"));
            QCOMPARE(reply.value(QStringLiteral("when")).toInt(), 1000);
            QCOMPARE(reply.value(QStringLiteral("text")).toString(), QStringLiteral("YWJj"));
            QCOMPARE(reply.value(QStringLiteral("cycle")).toBool(), true);
            if (thread.isEmpty())
                thread = reply.value(QStringLiteral("thread")).toString();
            QCOMPARE(reply.value(QStringLiteral("thread")).toString(), thread);
            seen.insert(reply.value(QStringLiteral("n")).toInt());
        }
    }
    QCOMPARE(seen.size(), kConnections * kRounds);
    QVERIFY(thread.startsWith(QStringLiteral("0x")));
}

// The host stops in order while calls are queued: each is answered or
// dropped, none is lost in a crash.
void tst_ScriptThreads::stopsWithCallsInFlight()
{
    std::vector<std::unique_ptr<RawHttpClient>> clients;
    for (int i = 0; i < kConnections; ++i) {
        clients.push_back(std::make_unique<RawHttpClient>(m_service->httpPort()));
        clients.back()->send(getRequest("/threads/late"));
    }
    QVERIFY(m_service->stop(SIGTERM));
    QCOMPARE(m_service->install().exitStatus(), QProcess::NormalExit);
    // A sanitizer's report also changes the exit code.
    QVERIFY2(m_service->install().exitCode() == 0, qPrintable(m_service->output()));
}

QTEST_GUILESS_MAIN(tst_ScriptThreads)
#include "tst_scriptthreads.moc"
