#include <QtTest>

#include <QtNetwork/QNetworkDatagram>
#include <QtNetwork/QUdpSocket>

#include "vornframing.h"
#include "vornudprecv.h"

// The UDP socket object over loopback: what goes on the wire, the round
// trips of raw and framed messages with and without fragments, and what it
// refuses to send or to deliver.
class tst_VORNUdpRecv : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs each private slot as a test, and calls the slot with the same name plus _data
    // first to fill the rows for QFETCH.
    void datagramsOnTheWire_data();
    void datagramsOnTheWire();
    void roundTrip_data();
    void roundTrip();
    void twoDatagramsTwoMessages();
    void otherPasswordNeverAssembles();
    void otherLabelNeverAssembles();
    void framedRefusals_data();
    void framedRefusals();
    void peerWithoutExtension();
    void encryptingReceiverRefusesClearPeer();
    void rawTextAndBytes();
    void oversizedSendsRefused();
    void maxFrameSizeDropsAssemblies();
    void expiryOnTheObjectsTimeout();
    void bindAndRelease();
    void sendToSetsTheDestination();
    void propertyClamps();
    void waitForReadyRead();
};

namespace {

// The receiver reports this once for every fragment whose MAC does not match, so the number of
// copies tells how many fragments were turned away. The text must equal the plugin's own, letter
// for letter.
const QString kMacError = QStringLiteral("ошибка MAC UDP-фрагмента");

const QHostAddress kLoopback(QHostAddress::LocalHost);

// Gathers the report texts of one object from the moment it is built. The connection keeps a
// pointer to this instance, so it must not be copied or moved while reports can still arrive.
struct Reports
{
    explicit Reports(VORNUdpRecv* object)
    {
        QObject::connect(object, &Plugin_base::s_msg, object,
                         [this](const char*, int, const char*, const QString& text, int level) {
                             // Reports above level 0 are passed over, so tests that compare the
                             // whole list are not upset by more talkative output.
                             if (level <= 0)
                                 texts << text;
                         });
    }
    QStringList texts;
};

// A pair on loopback, the first sending to the second.
struct Pair
{
    // The receiver is bound first, because its port is known only after bind and the sender needs
    // it as destination. The sender is bound too, which gives it a listenPort that a test can
    // compare with the source port of a received message.
    Pair()
    {
        receiver.bind(kLoopback, 0);
        sender.bind(kLoopback, 0);
        sender.setDestAddr(kLoopback.toString());
        sender.setDestPort(receiver.listenPort());
    }
    VORNUdpRecv sender{nullptr, nullptr};
    VORNUdpRecv receiver{nullptr, nullptr};
};

// A plain socket the test writes to the receiver with, or reads from.
struct Wire
{
    Wire() { socket.bind(kLoopback, 0); }
    // Returns the sizes in order of arrival. If nothing comes for five seconds the list stays
    // short, and the caller's comparison fails with the sizes that did come. Reading stops at the
    // expected count, so a surplus datagram has to be caught by another check, such as the byte
    // total in datagramsOnTheWire.
    QList<int> sizesOfDatagrams(int expected)
    {
        QList<int> sizes;
        // Pending datagrams are looked for before waiting, since those already queued need not
        // cause another wake-up.
        while (sizes.size() < expected && (socket.hasPendingDatagrams() || socket.waitForReadyRead(5000)))
            sizes << int(socket.receiveDatagram().data().size());
        return sizes;
    }
    void send(const QByteArray& datagram, quint16 port) { socket.writeDatagram(datagram, kLoopback, port); }
    QUdpSocket socket;
};

// Repeats the alphabet, so a byte's value depends on its position. A full fragment carries 1141
// bytes, which is 43 alphabets and 23 letters, so the second fragment starts with 'x' and swapped
// fragments would show. All bytes are ASCII, so the same content also compares as text.
QByteArray bytesOf(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char('a' + i % 26);
    return bytes;
}

} // namespace

// A datagram holds at most 1200 bytes, of which a fragment spends 59 on its own header, leaving
// 1141 for the message. A message of up to 1141 bytes travels bare, without that header. One byte
// more makes two fragments: 1141 + 59 = 1200 and 1 + 59 = 60.
void tst_VORNUdpRecv::datagramsOnTheWire_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<int>>("datagrams");
    QTest::newRow("1141 bytes") << 1141 << QList<int>{1141};
    QTest::newRow("1142 bytes") << 1142 << QList<int>{1200, 60};
    QTest::newRow("2000 bytes") << 2000 << QList<int>{1200, 859 + 59};
    // Two full fragments take 2 * 1141 = 2282 bytes of the message, and the remaining 718 go into
    // the third.
    QTest::newRow("3000 bytes") << 3000 << QList<int>{1200, 1200, 718 + 59};
}

// The receiving end is a plain socket, so the sizes are those on the wire and not what a
// VORNUdpRecv makes of them.
void tst_VORNUdpRecv::datagramsOnTheWire()
{
    QFETCH(int, size);
    QFETCH(QList<int>, datagrams);
    Wire wire;
    VORNUdpRecv sender(nullptr, nullptr);
    sender.setRaw(true);
    const qint64 sent = sender.sendMessage(QVariant(bytesOf(size)), kLoopback.toString(), wire.socket.localPort());
    QCOMPARE(wire.sizesOfDatagrams(datagrams.size()), datagrams);
    qint64 total = 0;
    for (int d : datagrams)
        total += d;
    // The return value counts wire bytes, fragment headers included: 2000 bytes of message give
    // 1200 + 918 = 2118. The byte counter agrees with it, while outCount goes up by one per
    // message and not per datagram.
    QCOMPARE(sent, total);
    QCOMPARE(sender.outCount(), 1.0);
    QCOMPARE(sender.outCountBytes(), double(total));
}

void tst_VORNUdpRecv::roundTrip_data()
{
    QTest::addColumn<bool>("raw");
    QTest::addColumn<bool>("compressor");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("size");
    QTest::newRow("raw, one datagram") << true << false << QString() << 100;
    QTest::newRow("raw, fragments") << true << false << QString() << 3000;
    QTest::newRow("raw, encrypted fragments") << true << false << QStringLiteral("pw") << 5000;
    QTest::newRow("framed, one datagram") << false << false << QString() << 100;
    QTest::newRow("framed, fragments") << false << false << QString() << 4000;
    QTest::newRow("framed, compressed") << false << true << QString() << 4000;
    QTest::newRow("framed, encrypted fragments") << false << false << QStringLiteral("pw") << 4000;
}

// Sends one message through a Pair whose ends share all settings, and expects it back whole, once,
// and without a report.
void tst_VORNUdpRecv::roundTrip()
{
    QFETCH(bool, raw);
    QFETCH(bool, compressor);
    QFETCH(QString, password);
    QFETCH(int, size);
    Pair pair;
    // Both ends need the same settings: the receiver cannot tell from a raw datagram how it was
    // made, and the fragment MAC depends on the password. The password is left empty in the rows
    // that do not encrypt.
    for (VORNUdpRecv* end : {&pair.sender, &pair.receiver}) {
        end->setRaw(raw);
        end->setBin(true);
        end->setCompressor(compressor);
        end->setCryptPsw(password);
        end->setCrypt(!password.isEmpty());
    }
    Reports reports(&pair.receiver);
    QSignalSpy received(&pair.receiver, &VORNUdpRecv::readyRead);
    QVERIFY(pair.sender.sendMessage(QVariant(bytesOf(size))) > 0);
    QVERIFY(received.wait(5000));
    QCOMPARE(received.count(), 1);
    QCOMPARE(received.at(0).at(0).toByteArray(), bytesOf(size));
    // The signal carries the value, then the sender's address and port, which must be those the
    // sending object was bound to.
    QCOMPARE(received.at(0).at(1).toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(received.at(0).at(2).value<quint16>(), pair.sender.listenPort());
    // A message in several fragments counts as one on arrival, and its assembly is gone once the
    // message is delivered.
    QCOMPARE(pair.receiver.inCount(), 1.0);
    QCOMPARE(pair.receiver.fragmentAssemblies(), 0);
    QVERIFY2(reports.texts.isEmpty(), qPrintable(reports.texts.join('\n')));
}

// Both datagrams are in the socket's queue before the event loop gets to run. The receiver has to
// drain the queue on one wake-up and keep each datagram a message of its own, in order.
void tst_VORNUdpRecv::twoDatagramsTwoMessages()
{
    Pair pair;
    QSignalSpy received(&pair.receiver, &VORNUdpRecv::readyRead);
    pair.sender.sendMessage(QStringLiteral("one"));
    pair.sender.sendMessage(QStringLiteral("two"));
    QTRY_COMPARE_WITH_TIMEOUT(received.count(), 2, 5000);
    QCOMPARE(received.at(0).at(0).toString(), QStringLiteral("one"));
    QCOMPARE(received.at(1).at(0).toString(), QStringLiteral("two"));
}

// Encryption is off here, yet the passwords still matter, because the fragment MAC key depends on
// them. The 3000 bytes make three fragments, so three MAC reports are expected and no assembly may
// be started.
void tst_VORNUdpRecv::otherPasswordNeverAssembles()
{
    Pair pair;
    pair.sender.setRaw(true);
    pair.receiver.setRaw(true);
    pair.sender.setCryptPsw(QStringLiteral("one"));
    pair.receiver.setCryptPsw(QStringLiteral("two"));
    Reports reports(&pair.receiver);
    QSignalSpy received(&pair.receiver, &VORNUdpRecv::readyRead);
    pair.sender.sendMessage(QVariant(bytesOf(3000)));
    pair.sender.setCryptPsw(QStringLiteral("two"));
    // The marker is short enough to travel as one bare datagram. It is sent last, so once it
    // arrives the three fragments before it have been dealt with and the report list is complete.
    pair.sender.sendMessage(QStringLiteral("marker"));
    QVERIFY(received.wait(5000));
    QCOMPARE(received.at(0).at(0).toString(), QStringLiteral("marker"));
    QCOMPARE(reports.texts, (QStringList{kMacError, kMacError, kMacError}));
    QCOMPARE(pair.receiver.fragmentAssemblies(), 0);
}

// The label goes into the fragment MAC key just as the password does, so two ends with different
// labels cannot join each other's fragments. Once the labels agree, the same 2000 bytes pass.
void tst_VORNUdpRecv::otherLabelNeverAssembles()
{
    Pair pair;
    pair.sender.setRaw(true);
    pair.receiver.setRaw(true);
    QCOMPARE(pair.receiver.fragmentLabel(), QStringLiteral("VornUdpFragmentMac/v1"));
    pair.sender.setFragmentLabel(QStringLiteral("site label"));
    Reports reports(&pair.receiver);
    QSignalSpy received(&pair.receiver, &VORNUdpRecv::readyRead);
    pair.sender.sendMessage(QVariant(bytesOf(2000)));
    // Waiting for both reports before the label changes keeps the old fragments from being checked
    // under the new key.
    QTRY_COMPARE_WITH_TIMEOUT(reports.texts.size(), 2, 5000);
    QCOMPARE(reports.texts, (QStringList{kMacError, kMacError}));
    pair.receiver.setFragmentLabel(QStringLiteral("site label"));
    pair.sender.sendMessage(QVariant(bytesOf(2000)));
    QVERIFY(received.wait(5000));
    QCOMPARE(received.at(0).at(0).toString(), QString::fromLatin1(bytesOf(2000)));
    // An empty label brings back the built-in one and does not leave the key without a label.
    pair.receiver.setFragmentLabel(QString());
    QCOMPARE(pair.receiver.fragmentLabel(), QStringLiteral("VornUdpFragmentMac/v1"));
}

// Each row is one datagram and the report it must cause. An empty report means that only the
// missing delivery is checked.
void tst_VORNUdpRecv::framedRefusals_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<QString>("report");
    VornFraming framing;
    const QByteArray frame = framing.encode(QStringLiteral("abc"));
    // Five bytes cannot hold the eight-byte length field, so the size reported is 0.
    QTest::newRow("five bytes") << QByteArray("12345") << QStringLiteral("недопустимый размер входного UDP-кадра 0");
    // A datagram must hold exactly one frame. The length field of the first frame gives
    // frame.size() while twice that arrived, so the whole datagram is refused and the first frame
    // is not delivered either.
    QTest::newRow("two frames") << frame + frame
                                << QStringLiteral("недопустимый размер входного UDP-кадра %1").arg(frame.size());
    QTest::newRow("length field one short")
        << frame + "x" << QStringLiteral("недопустимый размер входного UDP-кадра %1").arg(frame.size());

    framing.setCompressor(true);
    QByteArray badZip = framing.encode(QStringLiteral("abc"));
    // Changing the last byte leaves the length field right, so the frame passes the size check and
    // fails only when its payload is unpacked.
    badZip[badZip.size() - 1] = char(badZip.at(badZip.size() - 1) ^ 0x55);
    QTest::newRow("compressed payload that does not unpack") << badZip << QStringLiteral("ошибка распаковки");

    // The receiver in the test has no password set, so this well-formed encrypted frame gets as
    // far as decryption and fails there.
    VornFraming encrypting;
    encrypting.setProtoSelf(1);
    encrypting.setPassword(QStringLiteral("not the receiver's"));
    encrypting.setCrypt(true);
    QTest::newRow("payload under another password")
        << encrypting.encode(QStringLiteral("abc")) << QStringLiteral("ошибка расшифровки сообщения");

    // Built by hand: eight bytes of length, one zero byte, then the type number of a text with
    // neither null flag nor characters behind it. That makes 13 bytes in all.
    QByteArray truncated;
    truncated.append(8, '\0').append('\0').append("\x00\x00\x00\x0a", 4);
    // The length field is big-endian, so its last byte alone holds the 13. With the size right,
    // the frame is refused for its value and not for its length.
    truncated[7] = char(truncated.size());
    QTest::newRow("value cut short") << truncated << QString();
}

// Nothing of a broken frame reaches the script, and the socket keeps
// delivering what follows.
void tst_VORNUdpRecv::framedRefusals()
{
    QFETCH(QByteArray, datagram);
    QFETCH(QString, report);
    Wire wire;
    VORNUdpRecv receiver(nullptr, nullptr);
    receiver.bind(kLoopback, 0);
    Reports reports(&receiver);
    QSignalSpy received(&receiver, &VORNUdpRecv::readyRead);
    wire.send(datagram, receiver.listenPort());
    VornFraming framing;
    // The well-formed frame is written the way a peer with protoSelf 1 does it, which is the
    // receiver's own default.
    framing.setProtoSelf(1);
    wire.send(framing.encode(QStringLiteral("after")), receiver.listenPort());
    // Exactly one delivery is expected although two datagrams were sent, and it must be the
    // second.
    QTRY_COMPARE_WITH_TIMEOUT(received.count(), 1, 5000);
    QCOMPARE(received.at(0).at(0).toString(), QStringLiteral("after"));
    if (!report.isEmpty())
        QVERIFY2(reports.texts.contains(report), qPrintable(reports.texts.join('\n')));
}

// A receiver with protoSelf 1 that hears a peer with 0 steps down to 0 itself and still delivers
// the messages.
void tst_VORNUdpRecv::peerWithoutExtension()
{
    Pair pair;
    pair.sender.protoSelf(0);
    QSignalSpy changed(&pair.receiver, &VORNUdpRecv::protoSelfChange);
    QSignalSpy received(&pair.receiver, &VORNUdpRecv::readyRead);
    pair.sender.sendMessage(42);
    pair.sender.sendMessage(43);
    QTRY_COMPARE_WITH_TIMEOUT(received.count(), 2, 5000);
    // Two messages cause one change, since the second finds the receiver already at 0. The signal
    // gives the new value first and the former one second.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).value<uchar>(), uchar(0));
    QCOMPARE(changed.at(0).at(1).value<uchar>(), uchar(1));
    QCOMPARE(pair.receiver.protoDest(), uchar(0));
    QCOMPARE(pair.receiver.protoSelf(), uchar(0));
}

// The counterpart of peerWithoutExtension: when the receiver encrypts, a clear message must not
// talk it down. The 42 is dropped with a report, and both crypt and protoSelf keep their values.
void tst_VORNUdpRecv::encryptingReceiverRefusesClearPeer()
{
    Pair pair;
    pair.receiver.setCryptPsw(QStringLiteral("pw"));
    pair.receiver.setCrypt(true);
    Reports reports(&pair.receiver);
    pair.sender.protoSelf(0);
    QSignalSpy received(&pair.receiver, &VORNUdpRecv::readyRead);
    pair.sender.sendMessage(42);
    // The same sender then switches to what the receiver expects, which shows that the refusal did
    // not shut the peer out.
    pair.sender.protoSelf(1);
    pair.sender.setCryptPsw(QStringLiteral("pw"));
    pair.sender.setCrypt(true);
    pair.sender.sendMessage(43);
    QTRY_COMPARE_WITH_TIMEOUT(received.count(), 1, 5000);
    QCOMPARE(received.at(0).at(0).toInt(), 43);
    QVERIFY(pair.receiver.crypt());
    QCOMPARE(pair.receiver.protoSelf(), uchar(1));
    QVERIFY2(reports.texts.contains(QStringLiteral("отклонено незашифрованное сообщение")),
             qPrintable(reports.texts.join('\n')));
}

// A raw datagram carries no type, so the receiver's bin setting alone decides whether the value
// arrives as text or as bytes. It can be changed between messages.
void tst_VORNUdpRecv::rawTextAndBytes()
{
    Pair pair;
    pair.sender.setRaw(true);
    pair.receiver.setRaw(true);
    QSignalSpy received(&pair.receiver, &VORNUdpRecv::readyRead);
    pair.sender.sendMessage(QStringLiteral("text"));
    QVERIFY(received.wait(5000));
    QCOMPARE(received.at(0).at(0).userType(), int(QMetaType::QString));
    pair.receiver.setBin(true);
    pair.sender.sendMessage(QStringLiteral("text"));
    QTRY_COMPARE_WITH_TIMEOUT(received.count(), 2, 5000);
    QCOMPARE(received.at(1).at(0).userType(), int(QMetaType::QByteArray));
    QCOMPARE(received.at(1).at(0).toByteArray(), QByteArray("text"));
}

// The limit is checked before anything is written, so the counters stay at 0 and the wire stays
// empty.
void tst_VORNUdpRecv::oversizedSendsRefused()
{
    Wire wire;
    VORNUdpRecv sender(nullptr, nullptr);
    sender.setDestAddr(kLoopback.toString());
    sender.setDestPort(wire.socket.localPort());
    sender.setMaxFrameSize(2000);
    Reports reports(&sender);
    sender.setRaw(true);
    QCOMPARE(sender.sendMessage(QVariant(bytesOf(2001))), 0);
    sender.setRaw(false);
    // As a value stream the 1990 bytes take 9 more: four for the type, one null flag and four for
    // the length. That is 1999, still within 2000, and the frame's own header takes it over. The
    // limit therefore applies to the finished frame.
    QCOMPARE(sender.sendMessage(QVariant(bytesOf(1990))), 0);
    // The lower-level call answers -1 where sendMessage answers 0, and adds no report, which is
    // why only two are listed below.
    QCOMPARE(sender.writeFragmentedDatagrams(bytesOf(2001)), -1);
    QCOMPARE(reports.texts, (QStringList{QStringLiteral("превышен максимальный размер исходящего UDP-сообщения"),
                                         QStringLiteral("превышен максимальный размер исходящего UDP-кадра")}));
    QCOMPARE(sender.outCount(), 0.0);
    QVERIFY(!wire.socket.hasPendingDatagrams());
}

// Only the first of three fragments is sent, so the assembly stays open until the limit changes.
// Setting another limit then drops what was begun under the former one.
void tst_VORNUdpRecv::maxFrameSizeDropsAssemblies()
{
    Pair pair;
    Wire wire;
    const QList<QByteArray> fragments = VornUdpFragments::split(bytesOf(3000), pair.receiver.fragmentMacKey(), 77);
    wire.send(fragments.at(0), pair.receiver.listenPort());
    QTRY_COMPARE_WITH_TIMEOUT(pair.receiver.fragmentAssemblies(), 1, 5000);
    pair.receiver.setMaxFrameSize(100000);
    QCOMPARE(pair.receiver.fragmentAssemblies(), 0);
}

// The time is handed to cleanupFragmentAssemblies, so ten seconds can pass without waiting. The
// assembly outlives them with a time-out of 20000 ms and falls with one of 500 ms.
void tst_VORNUdpRecv::expiryOnTheObjectsTimeout()
{
    VORNUdpRecv receiver(nullptr, nullptr);
    receiver.bind(kLoopback, 0);
    Wire wire;
    const QList<QByteArray> fragments = VornUdpFragments::split(bytesOf(3000), receiver.fragmentMacKey(), 77);
    wire.send(fragments.at(0), receiver.listenPort());
    QTRY_COMPARE_WITH_TIMEOUT(receiver.fragmentAssemblies(), 1, 5000);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    receiver.setTimeout(20000);
    receiver.cleanupFragmentAssemblies(now + 10000);
    QCOMPARE(receiver.fragmentAssemblies(), 1);
    receiver.setTimeout(500);
    receiver.cleanupFragmentAssemblies(now + 10000);
    QCOMPARE(receiver.fragmentAssemblies(), 0);
}

// aUdp announces a port taken and rUdp a port given up, each with the port number. They must come
// in pairs.
void tst_VORNUdpRecv::bindAndRelease()
{
    VORNUdpRecv object(nullptr, nullptr);
    QSignalSpy bound(&object, &VORNUdpRecv::aUdp);
    QSignalSpy released(&object, &VORNUdpRecv::rUdp);
    // Closing an object that was never bound has no port to give up, so no rUdp may come.
    object.closeConnection();
    QCOMPARE(released.count(), 0);
    QVERIFY(object.bind(QStringLiteral("127.0.0.1"), 0));
    QVERIFY(object.listenPort() != 0);
    QCOMPARE(bound.count(), 1);
    QCOMPARE(bound.at(0).at(0).value<quint16>(), quint16(object.listenPort()));
    QVERIFY(object.isOpen());
    QVERIFY(object.socketDescriptor().toLongLong() > 0);
    const int first = object.listenPort();
    // Binding again releases the first port before taking the next, so rUdp carries the old
    // number, saved above because listenPort has moved on by now.
    QVERIFY(object.bind(quint16(0)));
    QCOMPARE(released.count(), 1);
    QCOMPARE(released.at(0).at(0).value<quint16>(), quint16(first));
    object.closeConnection();
    QCOMPARE(released.count(), 2);
    QVERIFY(!object.isOpen());
    QVERIFY(object.serverWorkTime().isValid());
}

// An address and port given with one message stay behind as the object's destination, and
// clientInfo shows the same peer.
void tst_VORNUdpRecv::sendToSetsTheDestination()
{
    Wire wire;
    VORNUdpRecv sender(nullptr, nullptr);
    sender.sendMessage(1, QStringLiteral("127.0.0.1"), wire.socket.localPort());
    QCOMPARE(sender.destAddr(), QStringLiteral("127.0.0.1"));
    QCOMPARE(sender.destPort(), int(wire.socket.localPort()));
    QCOMPARE(wire.sizesOfDatagrams(1).size(), 1);
    const QVariantMap info = sender.clientInfo().toMap();
    QCOMPARE(info.value(QStringLiteral("addr")).toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(info.value(QStringLiteral("count_out")).toLongLong(), 1);
}

// Values out of range are moved to the nearest bound and not refused: intrval keeps to 1 to 25,
// and maxFrameSize stops at 268435456, four times its default.
void tst_VORNUdpRecv::propertyClamps()
{
    VORNUdpRecv object(nullptr, nullptr);
    QCOMPARE(object.protoSelf(), uchar(1));
    QCOMPARE(object.timeout(), 500);
    QCOMPARE(object.maxFrameSize(), 67108864U);
    object.setIntrval(0);
    QCOMPARE(object.intrval(), uchar(1));
    object.setIntrval(200);
    QCOMPARE(object.intrval(), uchar(25));
    object.setMaxFrameSize(4294967295U);
    QCOMPARE(object.maxFrameSize(), 268435456U);
    object.setCompressor(true);
    // Raw and compressor exclude each other. Turning raw on clears the compressor, and while raw
    // stays on the compressor cannot be turned on again.
    object.setRaw(true);
    QVERIFY(!object.compressor());
    object.setCompressor(true);
    QVERIFY(!object.compressor());
    // The value is kept as a signed byte, so 0xFF reads back as -1.
    object.setStopChar(0xFF);
    QCOMPARE(object.stopChar(), -1);
    QVERIFY(object.allAddresses().contains(QStringLiteral("127.0.0.1")));
}

// The wait returns false when nothing arrives in time, even with a time-out of 0, and also for an
// object that has no bound socket to wait on.
void tst_VORNUdpRecv::waitForReadyRead()
{
    Pair pair;
    QVERIFY(!pair.receiver.waitForReadyRead(0));
    pair.sender.sendMessage(1);
    QVERIFY(pair.receiver.waitForReadyRead(5000));
    VORNUdpRecv unbound(nullptr, nullptr);
    QVERIFY(!unbound.waitForReadyRead(10));
}

// Runs the tests under a QCoreApplication, which gives the sockets an event loop without needing a
// display.
QTEST_GUILESS_MAIN(tst_VORNUdpRecv)
#include "tst_vornudprecv.moc"
