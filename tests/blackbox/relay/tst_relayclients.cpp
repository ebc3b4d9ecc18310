#include <QtTest>

#include "kepframemaker.h"
#include "relaytestcase.h"

namespace {

QByteArray bigFrames(int count)
{
    QByteArray stream;
    KepFrameMaker maker;
    maker.count = 13000;
    for (int i = 0; i < count; ++i)
        stream += maker.after(10 * i).make();
    return stream;
}

} // namespace

class tst_RelayClients : public RelayTestCase
{
    Q_OBJECT
private slots:
    void closesAClientThatDoesNotRead();
    void refusesClientsPastTheLimit();
    void listensOnLoopbackUnlessWidened();
};

// The client takes the handshake and then reads nothing: the relay stops
// queueing for it once it holds 16 MiB, and the other clients go on.
void tst_RelayClients::closesAClientThatDoesNotRead()
{
    startConnected({QStringLiteral("-interval_ms=2")});
    QTcpSocket stuck;
    stuck.setReadBufferSize(1);
    stuck.connectToHost(QStringLiteral("127.0.0.1"), RelayTree::port);
    QVERIFY(stuck.waitForConnected(10000));
    stuck.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    QVERIFY(stuck.waitForBytesWritten(10000));
    const QString dropped = QStringLiteral("клиент 127.0.0.1:%1 не забирает данные").arg(stuck.localPort());
    for (int round = 0; round < 20 && !m_tree->output().contains(dropped); ++round) {
        QVERIFY(m_device->send(bigFrames(100)));
        m_tree->waitForOutput(dropped, 2000);
    }
    QVERIFY2(m_tree->output().contains(dropped), qPrintable(m_tree->output().right(2000)));
    QVERIFY(m_client->waitForMessages(100));
    QCOMPARE(m_client->socket().state(), QAbstractSocket::ConnectedState);
}

void tst_RelayClients::refusesClientsPastTheLimit()
{
    startConnected();
    QVector<RelayClient*> clients;
    for (int i = 1; i < 64; ++i) {
        clients << new RelayClient(this);
        QVERIFY(clients.last()->open(RelayTree::port));
    }
    RelayClient refused;
    refused.open(RelayTree::port);
    QVERIFY(refused.waitForClose());
    QCOMPARE(int(refused.socket().closeCode()), 1008);
    QVERIFY(m_tree->waitForOutput(QStringLiteral("подключено 64 клиентов")));
    qDeleteAll(clients);
}

// The device's address is not where the clients are served.
void tst_RelayClients::listensOnLoopbackUnlessWidened()
{
    startConnected();
    QTcpSocket other;
    other.connectToHost(QStringLiteral("127.0.0.3"), RelayTree::port);
    QVERIFY(!other.waitForConnected(5000));
    QCOMPARE(other.error(), QAbstractSocket::ConnectionRefusedError);
}

VORN_RELAY_MAIN(tst_RelayClients)
#include "tst_relayclients.moc"
