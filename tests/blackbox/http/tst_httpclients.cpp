#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <csignal>
#include <memory>
#include <vector>

#include "rawhttpclient.h"
#include "servicetree.h"

// Clients that would take a host down: more than its descriptors allow,
// idle ones, slow ones, and requests during restarts.
class tst_HttpClients : public QObject
{
    Q_OBJECT
private slots:
    void answersBeyondTheFileLimit_data();
    void answersBeyondTheFileLimit();
    void slowClientsMeetTheirDeadline_data();
    void slowClientsMeetTheirDeadline();
    void unansweredRequestEndsWith504_data();
    void unansweredRequestEndsWith504();
    void stopAnswersPendingRequestsWith503_data();
    void stopAnswersPendingRequestsWith503();
    void restartsUnderLoad();
    void restartKeepsItsPort();
};

namespace {

const QString kAnswer = QStringLiteral("function ans(http) { http.respPlainText('ok ' + http.path); }\n");
const QByteArray kGet = "GET /p/x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
const QString kRestarting = QStringLiteral("function ans(http) {\n"
                                           "    if (http.path == '/restart') { http.respPlainText('restarting'); server.restart(); return; }\n"
                                           "    http.respPlainText('ok ' + http.path);\n"
                                           "}\n");

const QString kParking = QStringLiteral("function ans(http) {\n"
                                        "    if (http.path == '/park') { post.moveConnectionToDelay('held'); post.log('i', 'parked'); return; }\n"
                                        "    if (http.path == '/take') { post.removeDelayConnection('held'); http.respPlainText('taken'); return; }\n"
                                        "    var stops = { restart: function () { server.restart(); }, halt: function () { server.halt(); },\n"
                                        "                  end: function () { server.end(); }, reset: function () { server.resetPost('p'); } };\n"
                                        "    var call = http.path.split('/');\n"
                                        "    if (call[1] == 'stop') { http.respPlainText('stopping'); stops[call[2]](); return; }\n"
                                        "    http.respPlainText('ok ' + http.path);\n"
                                        "}\n");

// The post p with the script given, under the server attributes given.
bool servePost(ServiceTree& tree, const QString& script, const QString& attributes)
{
    tree.addPost(QStringLiteral("p"), script);
    tree.setServerAttributes(attributes);
    return tree.serve();
}

using Sockets = std::vector<std::unique_ptr<QTcpSocket>>;

// Connections that send nothing; false when one could not connect.
bool openIdle(quint16 port, int count, Sockets* sockets)
{
    for (int i = 0; i < count; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, port);
        if (!socket->waitForConnected(5000))
            return false;
        sockets->push_back(std::move(socket));
    }
    return true;
}

// Sends the bytes a chunk every interval while the event loop runs.
class PacedSender
{
public:
    PacedSender(RawHttpClient& client, const QByteArray& bytes, int chunk, int intervalMs)
        : m_client(client), m_bytes(bytes), m_chunk(chunk)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { sendNext(); });
        m_timer.start(intervalMs);
        sendNext();
    }

private:
    void sendNext()
    {
        if (m_sent >= m_bytes.size()) {
            m_timer.stop();
            return;
        }
        m_client.send(m_bytes.mid(m_sent, m_chunk));
        m_sent += m_chunk;
    }

    RawHttpClient& m_client;
    QByteArray m_bytes;
    int m_chunk;
    int m_sent = 0;
    QTimer m_timer;
};

QByteArray postOf(int length)
{
    return "POST /p/up HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\nContent-Length: "
        + QByteArray::number(length) + "\r\n\r\n" + QByteArray(length, 'b');
}

} // namespace

// More idle clients than the file limit leaves room for: at its connection
// limit the host closes the longest-idle connection for each new one
// instead of failing every accept, so a new request is answered at once,
// and the spell at the limit ends once the idle timer has closed the rest.
// A hard limit above the soft one is taken at start.
void tst_HttpClients::answersBeyondTheFileLimit_data()
{
    QTest::addColumn<QString>("limits");
    QTest::addColumn<QString>("inForce");
    QTest::addColumn<bool>("reachesLimit");

    QTest::newRow("soft limit raised") << QStringLiteral("64:4096") << QStringLiteral("4096 (был 64)") << false;
    QTest::newRow("hard limit low") << QStringLiteral("64:64") << QStringLiteral("64 (был 64)") << true;
}

void tst_HttpClients::answersBeyondTheFileLimit()
{
    QFETCH(QString, limits);
    QFETCH(QString, inForce);
    QFETCH(bool, reachesLimit);

    ServiceTree tree;
    tree.install().setLauncher({QStringLiteral("prlimit"), QStringLiteral("--nofile=") + limits, QStringLiteral("--")});
    tree.addPost(QStringLiteral("p"), kAnswer);
    tree.setServerAttributes(QStringLiteral("idleTimeoutSec=\"1\""));
    QVERIFY2(tree.serve(), qPrintable(tree.output()));
    QVERIFY2(tree.output().contains(QStringLiteral("предел открытых файлов: ") + inForce), qPrintable(tree.output()));

    Sockets idle;
    QVERIFY(openIdle(tree.httpPort(), 60, &idle));
    RawHttpClient client(tree.httpPort());
    QVERIFY(client.isConnected());
    client.send(kGet);
    const QByteArray answer = client.nextAnswer(15000);
    QVERIFY2(answer.startsWith("HTTP/1.1 200"), answer.constData());
    QCOMPARE(ServiceTree::bodyOf(answer), QByteArray("ok /x"));
    if (reachesLimit)
        QVERIFY2(tree.waitFor(QStringLiteral("прием соединений возобновлен")), qPrintable(tree.output()));
    const QString out = tree.output();
    QCOMPARE(out.contains(QStringLiteral("достигнут предел соединений")), reachesLimit);
    QVERIFY2(!out.contains(QStringLiteral("не смог принять соединение")), qPrintable(out));
}

// A head gets headTimeoutSec from its first byte, a body that time and its
// length at bodyMinRate; a request still arriving then is answered 408 and
// its connection closed, while other clients are served meanwhile.
void tst_HttpClients::slowClientsMeetTheirDeadline_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("chunk");
    QTest::addColumn<int>("intervalMs");
    QTest::addColumn<bool>("timesOut");

    QTest::newRow("head a byte at a time") << kGet << 1 << 100 << true;
    // 4000 bytes get 1 s + 2 s at 2000 bytes a second.
    QTest::newRow("body below the rate") << postOf(4000) << 100 << 100 << true;
    QTest::newRow("slow body above the rate") << postOf(4000) << 400 << 100 << false;
}

void tst_HttpClients::slowClientsMeetTheirDeadline()
{
    QFETCH(QByteArray, request);
    QFETCH(int, chunk);
    QFETCH(int, intervalMs);
    QFETCH(bool, timesOut);

    ServiceTree tree;
    QVERIFY2(servePost(tree, kAnswer, QStringLiteral("headTimeoutSec=\"1\" bodyMinRate=\"2000\"")),
             qPrintable(tree.output()));

    RawHttpClient slow(tree.httpPort());
    QVERIFY(slow.isConnected());
    PacedSender sender(slow, request, chunk, intervalMs);
    QCOMPARE(ServiceTree::bodyOf(tree.get(QStringLiteral("/p/x"))), QByteArray("ok /x"));

    const QByteArray answer = slow.nextAnswer(10000);
    if (timesOut) {
        QVERIFY2(answer.startsWith("HTTP/1.1 408"), answer.constData());
        QVERIFY(slow.waitClosed(5000));
    } else {
        QVERIFY2(answer.startsWith("HTTP/1.1 200"), answer.constData());
        QCOMPARE(ServiceTree::bodyOf(answer), QByteArray("ok /up"));
    }
}

// A request a script keeps and never answers: parked, or taken back and
// left. Before, the idle time ended it with an empty 200, success to its
// client; now it gets 504 with the status text, a line in the log, and its
// connection ends, while other requests are answered. A connection idle
// between requests is still closed without a word.
void tst_HttpClients::unansweredRequestEndsWith504_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("takeBack");
    QTest::addColumn<QByteArray>("answerStart");

    QTest::newRow("parked") << QStringLiteral("/p/park") << false << QByteArray("HTTP/1.1 504 Error");
    QTest::newRow("taken back, left") << QStringLiteral("/p/park") << true << QByteArray("HTTP/1.1 504 Error");
    QTest::newRow("idle after an answer") << QStringLiteral("/p/x") << false << QByteArray("HTTP/1.1 200 OK");
}

void tst_HttpClients::unansweredRequestEndsWith504()
{
    QFETCH(QString, target);
    QFETCH(bool, takeBack);
    QFETCH(QByteArray, answerStart);

    ServiceTree tree;
    QVERIFY2(servePost(tree, kParking, QStringLiteral("idleTimeoutSec=\"1\"")), qPrintable(tree.output()));

    RawHttpClient held(tree.httpPort());
    QVERIFY(held.isConnected());
    held.send("GET " + target.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    if (takeBack) {
        QVERIFY(tree.waitFor(QStringLiteral("parked")));
        QCOMPARE(ServiceTree::bodyOf(tree.get(QStringLiteral("/p/take"))), QByteArray("taken"));
    }
    QCOMPARE(ServiceTree::bodyOf(tree.get(QStringLiteral("/p/x"))), QByteArray("ok /x"));

    const QByteArray answer = held.nextAnswer(10000);
    QVERIFY2(answer.startsWith(answerStart), answer.constData());
    QVERIFY(held.waitClosed(10000));
    QCOMPARE(held.pending(), QByteArray());
    const bool timedOut = answerStart.contains("504");
    if (timedOut)
        QVERIFY(ServiceTree::bodyOf(answer).startsWith("504 Gateway Timeout"));
    QCOMPARE(tree.output().contains(QStringLiteral("нет ответа на запрос ") + target), timedOut);
}

// A request a script keeps and has not answered when the server stops,
// restarts or resets its post: parked, or taken back and left. It is told
// the service is unavailable, never given the empty 200 of a dropped
// connection; after a restart or a reset the post answers again.
void tst_HttpClients::stopAnswersPendingRequestsWith503_data()
{
    QTest::addColumn<bool>("takeBack");
    QTest::addColumn<QString>("call");
    QTest::addColumn<bool>("servesAfter");

    const struct
    {
        const char* call;
        bool servesAfter;
    } stops[] = {{"SIGTERM", false}, {"halt", false}, {"end", false}, {"restart", true}, {"reset", true}};
    for (const auto& stop : stops) {
        QTest::addRow("parked, %s", stop.call) << false << stop.call << stop.servesAfter;
        QTest::addRow("taken back, left, %s", stop.call) << true << stop.call << stop.servesAfter;
    }
}

void tst_HttpClients::stopAnswersPendingRequestsWith503()
{
    QFETCH(bool, takeBack);
    QFETCH(QString, call);
    QFETCH(bool, servesAfter);

    ServiceTree tree;
    QVERIFY2(servePost(tree, kParking, QString()), qPrintable(tree.output()));
    RawHttpClient held(tree.httpPort());
    QVERIFY(held.isConnected());
    held.send("GET /p/park HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QVERIFY(tree.waitFor(QStringLiteral("parked")));
    if (takeBack)
        QCOMPARE(ServiceTree::bodyOf(tree.get(QStringLiteral("/p/take"))), QByteArray("taken"));

    if (call == QLatin1String("SIGTERM"))
        QVERIFY(tree.stop(SIGTERM));
    else
        QCOMPARE(ServiceTree::bodyOf(tree.get(QStringLiteral("/p/stop/") + call)), QByteArray("stopping"));
    const QByteArray answer = held.nextAnswer(10000);
    QVERIFY2(answer.startsWith("HTTP/1.1 503 Error\r\n"), answer.isEmpty() ? "no answer" : answer.constData());
    QCOMPARE(ServiceTree::bodyOf(answer), QString::fromUtf8("503 Service Unavailable («сервис недоступен»)\r\n").toUtf8());
    if (servesAfter)
        QTRY_COMPARE_WITH_TIMEOUT(ServiceTree::bodyOf(tree.get(QStringLiteral("/p/x"))), QByteArray("ok /x"), 10000);
}

// Requests on keep-alive connections while a handler asks for restarts:
// each restart runs once the handler has returned, with the end script,
// and every request is answered, with its body or 503, on a connection that
// stays open.
void tst_HttpClients::restartsUnderLoad()
{
    ServiceTree tree;
    tree.addPost(QStringLiteral("p"), kRestarting);
    QVERIFY(tree.writeScript(QStringLiteral("p"), QStringLiteral("end.js"),
                             QStringLiteral("post.log('i', 'end ran');\npost.finished();\n")));
    QVERIFY2(tree.serve(), qPrintable(tree.output()));

    constexpr int kClients = 4;
    constexpr int kRounds = 60;
    constexpr int kRestartEvery = 20;
    std::vector<std::unique_ptr<RawHttpClient>> clients;
    for (int i = 0; i < kClients; ++i)
        clients.push_back(std::make_unique<RawHttpClient>(tree.httpPort()));
    int ok = 0;
    int unavailable = 0;
    int restarts = 0;
    for (int round = 0; round < kRounds; ++round) {
        if (round % kRestartEvery == kRestartEvery / 2) {
            QCOMPARE(ServiceTree::bodyOf(tree.get(QStringLiteral("/p/restart"))), QByteArray("restarting"));
            ++restarts;
        }
        for (auto& client : clients) {
            client->send(kGet);
            const QByteArray answer = client->nextAnswer(10000);
            if (answer.startsWith("HTTP/1.1 503")) {
                ++unavailable;
                continue;
            }
            QVERIFY2(answer.startsWith("HTTP/1.1 200"), answer.isEmpty() ? "no answer" : answer.constData());
            QCOMPARE(ServiceTree::bodyOf(answer), QByteArray("ok /x"));
            ++ok;
        }
    }
    QCOMPARE(ok + unavailable, kClients * kRounds);
    QVERIFY(ok > 0);
    // The last restart may still be under way.
    QTRY_VERIFY_WITH_TIMEOUT(tree.output().count(QStringLiteral("end ran")) >= restarts, 10000);
    const QString out = tree.output();
    QCOMPARE(out.count(QStringLiteral("end ran")), restarts);
    QVERIFY2(!out.contains(QStringLiteral("не все посты завершились")), qPrintable(out));
}

// While a restart is under way its port stays bound, so no other process
// can take it, and a client that connects meanwhile is answered by the
// restarted post. The end script holds the restart open for a while.
void tst_HttpClients::restartKeepsItsPort()
{
    ServiceTree tree;
    tree.addPost(QStringLiteral("p"), kRestarting);
    QVERIFY(tree.writeScript(QStringLiteral("p"), QStringLiteral("end.js"),
                             QStringLiteral("post.log('i', 'end ran');\n"
                                            "server.singleShot(300, function () { post.finished(); });\n")));
    QVERIFY2(tree.serve(), qPrintable(tree.output()));
    QCOMPARE(ServiceTree::bodyOf(tree.get(QStringLiteral("/p/restart"))), QByteArray("restarting"));
    QVERIFY2(tree.waitFor(QStringLiteral("end ran")), qPrintable(tree.output()));

    QTcpServer rival;
    QVERIFY2(!rival.listen(QHostAddress::LocalHost, tree.httpPort()), "the port was free during the restart");
    RawHttpClient client(tree.httpPort());
    QVERIFY(client.isConnected());
    client.send(kGet);
    const QByteArray answer = client.nextAnswer(10000);
    QVERIFY2(answer.startsWith("HTTP/1.1 200"), answer.isEmpty() ? "no answer" : answer.constData());
    QCOMPARE(ServiceTree::bodyOf(answer), QByteArray("ok /x"));
    const QString out = tree.output();
    QVERIFY2(out.contains(QStringLiteral("прием соединений приостановлен до конца перезапуска")), qPrintable(out));
    QVERIFY2(!out.contains(QStringLiteral("ошибка открытия tcp порта")), qPrintable(out));
}

QTEST_GUILESS_MAIN(tst_HttpClients)
#include "tst_httpclients.moc"
