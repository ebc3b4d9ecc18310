/*
 * Checks how the relay treats its WebSocket clients: slow ones, too many of them, ones on another
 * address and ones that break the framing rules. Where QWebSocket would not misbehave as needed,
 * the tests speak the protocol by hand over a plain QTcpSocket, building frames with textFrame()
 * and reading the close code with closeCode(). The regular client from the base class serves as
 * the witness that others are not disturbed.
 */
#include <QtTest>

#include "kepframemaker.h"
#include "relaytestcase.h"

namespace {

const QByteArray handshake = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                             "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";

// A short text frame as a client writes it (masked) or as it must not.
QByteArray textFrame(const QByteArray& text, bool masked)
{
    const char key[] = {0x11, 0x22, 0x33, 0x44};
    // 0x81 marks a final fragment of type text.
    QByteArray frame(1, char(0x81));
    // The length has to fit the 7 bits beside the mask flag, so texts may have at most 125 bytes.
    // A masked "csv" gives 0x83.
    frame += char((masked ? 0x80 : 0) | text.size());
    if (masked)
        frame += QByteArray(key, 4);
    // Each byte is combined with the key byte at its position modulo 4, as the protocol masks a
    // payload.
    for (int i = 0; i < text.size(); ++i)
        frame += masked ? char(text.at(i) ^ key[i % 4]) : text.at(i);
    return frame;
}

// The code of the close frame that follows the relay's answer to the
// handshake; 0 when none came.
int closeCode(QTcpSocket& socket)
{
    // Everything received is kept, and the frames are walked again from the end of the HTTP answer
    // in each round, so a frame split over several reads is found once it is whole.
    QByteArray in;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 20000) {
        socket.waitForReadyRead(100);
        in += socket.readAll();
        const int end = in.indexOf("\r\n\r\n");
        for (int at = end + 4; end >= 0 && in.size() - at >= 2;) {
            // A length of 126 says that the real one follows in two bytes, high byte first.
            const int length = quint8(in.at(at + 1)) & 0x7F;
            const int header = length == 126 ? 4 : 2;
            const int payload = length == 126 ? (quint8(in.at(at + 2)) << 8 | quint8(in.at(at + 3))) : length;
            if (in.size() - at < header + payload)
                break;
            // Opcode 8 is a close frame, whose payload begins with the code in network order: 0x03
            // 0xEA is 1002.
            if ((quint8(in.at(at)) & 0x0F) == 8 && payload >= 2)
                return quint8(in.at(at + header)) << 8 | quint8(in.at(at + header + 1));
            at += header + payload;
        }
        // After a disconnect the loop goes on only while bytes are left to read.
        if (socket.state() != QAbstractSocket::ConnectedState && !socket.bytesAvailable())
            break;
    }
    return 0;
}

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
    void closesAClientThatSendsAnUnmaskedFrame_data();
    void closesAClientThatSendsAnUnmaskedFrame();
    void takesACommandThatComesInPieces();
};

// The client takes the handshake and then reads nothing: the relay stops
// queueing for it once it holds 16 MiB, and the other clients go on.
void tst_RelayClients::closesAClientThatDoesNotRead()
{
    startConnected({QStringLiteral("-interval_ms=2")});
    QTcpSocket stuck;
    // With a buffer of one byte Qt stops taking data from the kernel, so the receive window fills
    // and the relay's writes pile up on its side.
    stuck.setReadBufferSize(1);
    stuck.connectToHost(QStringLiteral("127.0.0.1"), RelayTree::port);
    QVERIFY(stuck.waitForConnected(10000));
    stuck.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    QVERIFY(stuck.waitForBytesWritten(10000));
    // The relay names the client by the port it connected from, which tells this one from the
    // other client.
    const QString dropped = QStringLiteral("клиент 127.0.0.1:%1 не забирает данные").arg(stuck.localPort());
    // How much the kernel buffers absorb varies, so data goes out in rounds of 100 frames until
    // the relay reports the client, 20 rounds at most.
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
    // Starts at 1 because the client of startConnected() already holds one place: 63 more make 64.
    for (int i = 1; i < 64; ++i) {
        clients << new RelayClient(this);
        QVERIFY(clients.last()->open(RelayTree::port));
    }
    RelayClient refused;
    // The result is not checked, since the connection may be established briefly before the relay
    // closes it; the close and its code are what count.
    refused.open(RelayTree::port);
    QVERIFY(refused.waitForClose());
    QCOMPARE(int(refused.socket().closeCode()), 1008);
    QVERIFY(m_tree->waitForOutput(QStringLiteral("подключено 64 клиентов")));
    // The test object is their parent and outlives this test, so they are deleted here to free
    // their connections.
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

void tst_RelayClients::closesAClientThatSendsAnUnmaskedFrame_data()
{
    QTest::addColumn<bool>("withHandshake");
    QTest::addColumn<QByteArray>("before");
    QTest::newRow("after the handshake") << false << QByteArray();
    QTest::newRow("with the handshake") << true << QByteArray();
    // The masked "buf" has to be carried out before the connection is closed, so its name is
    // expected once in the relay's output.
    QTest::newRow("after a masked command") << false << textFrame("buf", true);
}

// The frames before the unmasked one are the client's commands; the
// unmasked one is not read, and the other client goes on.
void tst_RelayClients::closesAClientThatSendsAnUnmaskedFrame()
{
    QFETCH(bool, withHandshake);
    QFETCH(QByteArray, before);
    startConnected();
    QTcpSocket raw;
    raw.connectToHost(QStringLiteral("127.0.0.1"), RelayTree::port);
    QVERIFY(raw.waitForConnected(10000));
    const QByteArray unmasked = before + textFrame("csv", false);
    if (withHandshake) {
        // A single write lets the frame reach the relay together with the handshake, before the
        // connection has been upgraded.
        raw.write(handshake + unmasked);
    } else {
        raw.write(handshake);
        // The answer is only peeked at, because closeCode() needs the end of its headers to find
        // where the frames begin.
        QTRY_VERIFY_WITH_TIMEOUT((raw.waitForReadyRead(10), raw.peek(4096).contains("\r\n\r\n")), 20000);
        raw.write(unmasked);
    }
    // 1002 is the protocol's code for a protocol error.
    QCOMPARE(closeCode(raw), 1002);
    QVERIFY(m_tree->waitForOutput(QStringLiteral("кадр без маски")));
    QCOMPARE(m_tree->count(QStringLiteral("\"buf\"")), before.isEmpty() ? 0 : 1);
    QCOMPARE(m_tree->count(QStringLiteral("\"csv\"")), 0);
    // New device data reaching the regular client shows that the relay still serves it.
    QVERIFY(m_device->send(KepFrameMaker().make() + KepFrameMaker().after(100).make()));
    QVERIFY(m_client->waitForMessages(1));
}

// What the check of frame headers holds back of a frame not yet whole is
// handed on with the rest of it.
void tst_RelayClients::takesACommandThatComesInPieces()
{
    startConnected();
    QTcpSocket raw;
    raw.connectToHost(QStringLiteral("127.0.0.1"), RelayTree::port);
    QVERIFY(raw.waitForConnected(10000));
    raw.write(handshake);
    QTRY_VERIFY_WITH_TIMEOUT((raw.waitForReadyRead(10), raw.peek(4096).contains("\r\n\r\n")), 20000);
    const QByteArray command = textFrame("csv", true);
    // The masked frame has 9 bytes: 2 of header, 4 of key and 3 of text. The cuts fall inside the
    // header, inside the key and before the last byte of text.
    for (const int cut : {1, 4, command.size() - 1}) {
        raw.write(command.left(cut));
        // The first piece is handed to the kernel before the second is written, so that Qt does
        // not join them into one write.
        QVERIFY(raw.waitForBytesWritten(10000));
        raw.write(command.mid(cut));
        QVERIFY(raw.waitForBytesWritten(10000));
    }
    // One command for each cut, with none lost and none carried out twice.
    QTRY_COMPARE_WITH_TIMEOUT(m_tree->count(QStringLiteral("\"csv\"")), 3, 20000);
    QCOMPARE(raw.state(), QAbstractSocket::ConnectedState);
}

VORN_RELAY_MAIN(tst_RelayClients)
#include "tst_relayclients.moc"
