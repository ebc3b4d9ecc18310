/*
 * Each test gets a fresh server under its own socket name and drives it from the same process,
 * either through VORNLocalClient or through a bare QLocalSocket that writes the bytes itself. The
 * bare socket makes it possible to send broken lengths, partial lines and joined frames. Results
 * come back as signals, so the tests record them with spies or connected lambdas and let the event
 * loop run until they arrive or a time limit ends the wait.
 */
#include <QtTest>

#include <QRandomGenerator>
#include <QtNetwork/QLocalSocket>

#include <sys/socket.h>

#include "vornlocalclient.h"
#include "vornlocalserver.h"

// A local server and client of the network classes talking over a real
// local socket in one process: the server's client threads decode in the
// clients' own threads, the client blocks only for the rest of a frame.
class tst_VORNLocalChannel : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this pair around every test function and every data row, so settings made on
    // the server in one row do not reach the next.
    void init();
    void cleanup();

    void framedMessagesBothWays_data();
    void framedMessagesBothWays();
    void missingServerFailsAtOnce();
    void badFrameLengthClosesTheClient_data();
    void badFrameLengthClosesTheClient();
    void rawLinesCutAtTheStopCharacter();
    void removeClientEndsTheConnection();
    void twoFramesInOneWrite();
    void halfClosedPeerGetsTheAnswer();
    void propertyBounds();

private:
    QString m_name;
    // Created in init() and deleted in cleanup(); it has no other owner.
    VORNLocalServer* m_server = nullptr;
};

void tst_VORNLocalChannel::init()
{
    // Process id and random number keep test runs going on at the same time from meeting on one
    // socket name.
    m_name = QStringLiteral("vorn-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(QRandomGenerator::global()->generate());
    m_server = new VORNLocalServer(nullptr, nullptr);
    QVERIFY(m_server->serverStart(m_name));
    QCOMPARE(m_server->serverName(), m_name);
}

void tst_VORNLocalChannel::cleanup()
{
    delete m_server;
    m_server = nullptr;
}

void tst_VORNLocalChannel::framedMessagesBothWays_data()
{
    QTest::addColumn<int>("extension");
    QTest::addColumn<bool>("compress");
    QTest::newRow("plain") << 0 << false;
    QTest::newRow("extension") << 1 << false;
    QTest::newRow("compressed") << 0 << true;
    QTest::newRow("both") << 1 << true;
}

void tst_VORNLocalChannel::framedMessagesBothWays()
{
    QFETCH(int, extension);
    QFETCH(bool, compress);
    // Both ends get the same framing settings, and the server has them before the client connects.
    m_server->protoSelf(uchar(extension));
    m_server->setCompressor(compress);
    VORNLocalClient client(nullptr, nullptr);
    client.protoSelf(uchar(extension));
    client.setCompressor(compress);
    QSignalSpy atServer(m_server, &VORNLocalServer::readyRead);
    QSignalSpy atClient(&client, &VORNLocalClient::readyRead);
    QVERIFY(client.connectToServer(m_name, 2000));
    QVERIFY(client.sendMessage(QStringLiteral("ask")) > 0);
    QVERIFY(atServer.wait(5000));
    QCOMPARE(atServer.first().at(0), QVariant(QStringLiteral("ask")));
    // The second signal argument names the connection; sendClient() takes it back to address the
    // answer.
    const QVariant descriptor = atServer.first().at(1);
    QVERIFY(m_server->sendClient(QStringLiteral("ответ"), descriptor) > 0);
    QVERIFY(atClient.wait(5000));
    QCOMPARE(atClient.first().at(0), QVariant(QStringLiteral("ответ")));
    QCOMPARE(client.inCount(), 1);
    QCOMPARE(client.outCount(), 1);
    // Polled, so the test does not rely on the count being up to date when the answer arrives.
    QTRY_COMPARE(m_server->inCount(), 1.0);
}

void tst_VORNLocalChannel::missingServerFailsAtOnce()
{
    VORNLocalClient client(nullptr, nullptr);
    QSignalSpy errors(&client, &VORNLocalClient::error2);
    QElapsedTimer clock;
    clock.start();
    // The running server listens on m_name; with the suffix nobody does. The call may take 2000 ms
    // but has to fail in under 1000, so waiting out the time limit is an error too.
    QVERIFY(!client.connectToServer(m_name + QStringLiteral("-nobody"), 2000));
    QVERIFY(clock.elapsed() < 1000);
    QVERIFY(!errors.isEmpty());
    QCOMPARE(errors.first().at(0).value<QLocalSocket::LocalSocketError>(), QLocalSocket::ServerNotFoundError);
    QCOMPARE(client.sendMessage(QStringLiteral("lost")), 0);
}

void tst_VORNLocalChannel::badFrameLengthClosesTheClient_data()
{
    QTest::addColumn<qint64>("length");
    // 8 is no more than the length field itself takes up, and 2000 is above the limit of 1000 set
    // in the test.
    QTest::newRow("too short") << qint64(8);
    QTest::newRow("too long") << qint64(2000);
}

void tst_VORNLocalChannel::badFrameLengthClosesTheClient()
{
    QFETCH(qint64, length);
    m_server->setMaxFrameSize(1000);
    QStringList reports;
    // With this as the context object the lambda runs in the test's thread, even for a message
    // emitted in another one, so the list needs no lock.
    connect(m_server, &VORNLocalServer::s_msg, this,
            [&](const char*, int, const char*, const QString& text, int) { reports << text; });
    QLocalSocket peer;
    peer.connectToServer(m_name);
    QVERIFY(peer.waitForConnected(2000));
    QByteArray field(8, '\0');
    // The length goes first, as 8 bytes with the highest one in front: 2000 is 0x7D0, so the field
    // ends in 07 D0 after six zero bytes.
    qToBigEndian<qint64>(length, field.data());
    peer.write(field + QByteArray(16, 'x'));
    QVERIFY(peer.waitForBytesWritten(2000));
    // The whole text has to match, so a change of the server's wording has to be made here as
    // well.
    QTRY_VERIFY(reports.contains(QStringLiteral("недопустимый размер входного кадра %1").arg(length)));
    QTRY_COMPARE_WITH_TIMEOUT(peer.state(), QLocalSocket::UnconnectedState, 5000);
}

void tst_VORNLocalChannel::rawLinesCutAtTheStopCharacter()
{
    m_server->setRaw(true);
    m_server->setStopChar('\n');
    QSignalSpy atServer(m_server, &VORNLocalServer::readyRead);
    QLocalSocket peer;
    peer.connectToServer(m_name);
    QVERIFY(peer.waitForConnected(2000));
    peer.write("ab\ncd");
    QVERIFY(atServer.wait(5000));
    // "cd" has no stop character yet and must be held back. The newline written next completes it,
    // and the stop character stays part of each message.
    QCOMPARE(atServer.size(), 1);
    QCOMPARE(atServer.first().at(0), QVariant(QStringLiteral("ab\n")));
    peer.write("\n");
    QTRY_COMPARE(atServer.size(), 2);
    QCOMPARE(atServer.at(1).at(0), QVariant(QStringLiteral("cd\n")));
}

void tst_VORNLocalChannel::removeClientEndsTheConnection()
{
    // The string form is resolved at run time: if the signal's signature changes, this still
    // compiles and the spy records nothing.
    QSignalSpy accepted(m_server, SIGNAL(incomingConnection(QString,quintptr)));
    QSignalSpy gone(m_server, &VORNLocalServer::disconnected);
    VORNLocalClient client(nullptr, nullptr);
    QSignalSpy clientGone(&client, &VORNLocalClient::disconnected);
    QVERIFY(client.connectToServer(m_name, 2000));
    // A local connect can succeed before the server has taken the connection up, so the descriptor
    // is read only after the signal.
    QTRY_COMPARE(accepted.size(), 1);
    const quintptr descriptor = accepted.first().at(1).value<quintptr>();
    QCOMPARE(m_server->clientCount(), 1);
    m_server->removeClient(descriptor);
    QTRY_COMPARE_WITH_TIMEOUT(gone.size(), 1, 5000);
    QCOMPARE(gone.first().at(0).value<quintptr>(), descriptor);
    QTRY_COMPARE_WITH_TIMEOUT(clientGone.size(), 1, 5000);
    QTRY_COMPARE(m_server->clientCount(), 0);
    // Once the client is gone its descriptor is unknown: the query gives false and sending reports
    // 0 instead of failing harder.
    QCOMPARE(m_server->clientInfo(descriptor), QVariant(false));
    QCOMPARE(m_server->sendClient(QStringLiteral("late"), QVariant(quint64(descriptor))), 0);
}

// The peer shuts its sending side after the question; the answer still
// reaches it.
void tst_VORNLocalChannel::halfClosedPeerGetsTheAnswer()
{
    connect(m_server, &VORNLocalServer::readyRead, m_server, [this](const QVariant& message, quintptr descriptor) {
        m_server->sendClient(QStringLiteral("re: ") + message.toString(), QVariant(quint64(descriptor)));
    });
    QLocalSocket peer;
    peer.connectToServer(m_name);
    QVERIFY(peer.waitForConnected(2000));
    VornFraming framing;
    peer.write(framing.encode(QStringLiteral("вопрос")));
    // Bytes still in Qt's buffer could not be sent after the shutdown below, so the question has
    // to be out first.
    QTRY_COMPARE(peer.bytesToWrite(), qint64(0));
    // Closes one direction only; disconnecting the QLocalSocket would end the receiving side as
    // well.
    QCOMPARE(::shutdown(int(peer.socketDescriptor()), SHUT_WR), 0);
    QByteArray answer;
    qint64 length = 0;
    // The expression runs again at each poll: it appends what has arrived, then reads the length,
    // and only with a length known compares the size. An answer that comes in pieces is collected
    // this way.
    QTRY_VERIFY((answer += peer.readAll(), VornFraming::peekLength(answer, &length) && answer.size() >= length));
    QCOMPARE(framing.decode(answer, VornFraming::DecryptFailure::Drop).value.toString(), QStringLiteral("re: вопрос"));
    QTRY_COMPARE(m_server->clientCount(), 0);
}

void tst_VORNLocalChannel::twoFramesInOneWrite()
{
    QSignalSpy atServer(m_server, &VORNLocalServer::readyRead);
    QLocalSocket peer;
    peer.connectToServer(m_name);
    QVERIFY(peer.waitForConnected(2000));
    VornFraming framing;
    // Both frames can reach the server in a single read, so it has to split them by their lengths
    // and keep their order.
    peer.write(framing.encode(QStringLiteral("one")) + framing.encode(QStringLiteral("two")));
    QTRY_COMPARE(atServer.size(), 2);
    QCOMPARE(atServer.at(0).at(0), QVariant(QStringLiteral("one")));
    QCOMPARE(atServer.at(1).at(0), QVariant(QStringLiteral("two")));
}

void tst_VORNLocalChannel::propertyBounds()
{
    VORNLocalClient client(nullptr, nullptr);
    client.setProperty("intrval", 0);
    // Values outside the range are moved to its nearest end: 0 comes back as 1, and 200 as 25.
    QCOMPARE(client.property("intrval").toInt(), 1);
    client.setProperty("intrval", 200);
    QCOMPARE(client.property("intrval").toInt(), 25);
    client.setProperty("stopChar", 200);
    // The value is kept as a signed char: 200 - 256 = -56.
    QCOMPARE(client.property("stopChar").toInt(), -56);
    QCOMPARE(client.property("socketDescriptor").toULongLong(), 0ULL);
    QCOMPARE(client.clientInfo(), QVariant(false));
    m_server->setProperty("timeout", 5);
    QCOMPARE(m_server->property("timeout").toInt(), 333);
    m_server->setProperty("timeout", 30000);
    QCOMPARE(m_server->property("timeout").toInt(), 30000);
    m_server->setProperty("pipe_name", "other");
    QCOMPARE(m_server->property("pipe_name").toString(), m_name);
    // Starting a running server reports success but keeps the old name, just as the property write
    // above has no effect.
    QVERIFY(m_server->serverStart(QStringLiteral("x")));
    QCOMPARE(m_server->serverName(), m_name);
}

QTEST_GUILESS_MAIN(tst_VORNLocalChannel)
#include "tst_vornlocalchannel.moc"
