#include <QTcpSocket>
#include <QtTest>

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
};

namespace {

const QString kAnswer = QStringLiteral("function ans(http) { http.respPlainText('ok ' + http.path); }\n");
const QByteArray kGet = "GET /p/x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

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

} // namespace

// More idle clients than the file limit leaves room for: the host stops
// accepting at its connection limit instead of failing every accept, and a
// new request is answered once idle connections have been closed by their
// timer. A hard limit above the soft one is taken at start.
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
    const QString out = tree.output();
    QCOMPARE(out.contains(QStringLiteral("достигнут предел соединений")), reachesLimit);
    QVERIFY2(!out.contains(QStringLiteral("не смог принять соединение")), qPrintable(out));
    if (reachesLimit)
        QVERIFY2(out.contains(QStringLiteral("прием соединений возобновлен")), qPrintable(out));
}

QTEST_GUILESS_MAIN(tst_HttpClients)
#include "tst_httpclients.moc"
