/*
 * Checks the binary messages made from device frames by reading them back field by field.
 * KepFrameMaker supplies the frames, and a QDataStream with fixed settings reads the message in
 * the order of its fields, so one field of the wrong size shifts all that follow. The final
 * atEnd() checks show that nothing is left over. The other tests cover input that gives no message
 * and a message too long for its length field.
 */
#include <QtTest>

#include "kepframemaker.h"
#include "vornkepmessage.h"

namespace {

// These settings have to match the message's layout. Double precision makes each floating-point
// field 8 bytes, although the frame holds 4-byte floats; with single precision the stream would
// read 4 and lose its place.
QDataStream& reader(QDataStream& in)
{
    in.setVersion(QDataStream::Qt_4_8);
    in.setByteOrder(QDataStream::LittleEndian);
    in.setFloatingPointPrecision(QDataStream::DoublePrecision);
    return in;
}

QVector<int> leadBytes(QDataStream& in)
{
    QVector<int> lead;
    for (int i = 0; i < 4; ++i) {
        quint8 byte;
        in >> byte;
        lead << byte;
    }
    return lead;
}

} // namespace

class tst_VornKepMessage : public QObject
{
    Q_OBJECT
private slots:
    void carriesAKind2Frame();
    void carriesATableOfKind1Frames();
    void leavesOutWhatIsNoFrame();
    void saysTheLongestLengthForLongerMessages();
};

void tst_VornKepMessage::carriesAKind2Frame()
{
    KepFrameMaker maker;
    maker.count = 2;
    // 0x0A is 1010 in binary, so the four bit fields, lowest first, must read 0, 1, 0, 1.
    maker.channel = 0x0A;
    const QByteArray frame = maker.make();
    const QByteArray message = VornKepMessage::frame(frame.constData(), frame.size(), 0);
    QDataStream in(message);
    reader(in);
    quint16 length;
    in >> length;
    // The length counts the whole message, including its own two bytes.
    QCOMPARE(int(length), message.size());
    QCOMPARE(leadBytes(in), (QVector<int>{5, 4, 2, 5}));
    qint16 field5;
    quint32 seconds, nanoseconds;
    quint8 bits[4];
    quint16 count;
    quint64 field20, field28;
    qint32 field36, field52;
    double field40;
    // Fields 44 and 46 are read but not compared; skipping them would misplace field 52 and the
    // samples.
    qint16 field44, field46;
    in >> field5 >> seconds >> nanoseconds >> bits[0] >> bits[1] >> bits[2] >> bits[3] >> count >> field20 >> field28
        >> field36 >> field40 >> field44 >> field46 >> field52;
    QCOMPARE(field5, qint16(-5));
    QCOMPARE(seconds, maker.seconds);
    QCOMPARE(QVector<int>({bits[0], bits[1], bits[2], bits[3]}), (QVector<int>{0, 1, 0, 1}));
    QCOMPARE(int(count), 2);
    QCOMPARE(field40, 1.5);
    QCOMPARE(field52, -52);
    // Two samples of two values each give four numbers.
    QVector<quint32> samples(4);
    for (quint32& sample : samples)
        in >> sample;
    QCOMPARE(samples, (QVector<quint32>{1, 2, 3, 4}));
    QVERIFY(in.atEnd());
}

void tst_VornKepMessage::carriesATableOfKind1Frames()
{
    KepFrameMaker maker;
    maker.kind = 1;
    maker.count = 1;
    maker.channel = -3;
    QByteArray bytes = maker.make();
    maker.channel = 2;
    maker.first = -7;
    bytes += maker.make();
    // A kind-1 frame with one sample takes 56 + 4 = 60 bytes, so the second frame starts at 60.
    const QByteArray message = VornKepMessage::table(bytes.constData(), bytes.size(), {{-3, 0}, {2, 60}});
    QDataStream in(message);
    reader(in);
    quint16 length;
    in >> length;
    QCOMPARE(int(length), message.size());
    // QMap iterates by ascending key, so channel -3 comes before 2. The length stands once at the
    // start, while the lead bytes and header repeat for each entry.
    for (const auto& [channel, firstSample] : QVector<QPair<int, int>>{{-3, 1}, {2, -7}}) {
        QCOMPARE(leadBytes(in), (QVector<int>{5, 3, 2, 6}));
        qint16 field5, field20;
        qint8 field7, frameChannel;
        quint32 seconds, nanoseconds;
        quint16 count;
        quint8 low, high;
        quint64 field24, field32;
        qint32 field40, field52;
        double field44, field48;
        in >> field5 >> field7 >> seconds >> nanoseconds >> frameChannel >> count >> field20 >> low >> high >> field24
            >> field32 >> field40 >> field44 >> field48 >> field52;
        QCOMPARE(int(frameChannel), channel);
        QCOMPARE(field7, qint8(7));
        QCOMPARE(field44, 2.5);
        QCOMPARE(field48, 3.5);
        qint16 a, b;
        in >> a >> b;
        QCOMPARE(int(a), firstSample);
        QCOMPARE(int(b), firstSample + 1);
    }
    QVERIFY(in.atEnd());
}

void tst_VornKepMessage::leavesOutWhatIsNoFrame()
{
    KepFrameMaker maker;
    const QByteArray frame = maker.make();
    // Position 1 lies inside the frame, not at its start, so it must give an empty message.
    QVERIFY(VornKepMessage::frame(frame.constData(), frame.size(), 1).isEmpty());
    // A kind-2 frame is no entry of a kind-1 table, and a cut frame is none.
    QVERIFY(VornKepMessage::table(frame.constData(), frame.size(), {{0, 0}}).isEmpty());
    QVERIFY(VornKepMessage::frame(frame.constData(), frame.size() - 1, 0).isEmpty());
}

void tst_VornKepMessage::saysTheLongestLengthForLongerMessages()
{
    KepFrameMaker maker;
    // 13000 samples of 8 bytes take 104000 bytes, more than a 16-bit length can hold. The field
    // must then read 0xFFFF rather than the low bits of the size.
    maker.count = 13000;
    const QByteArray frame = maker.make();
    const QByteArray message = VornKepMessage::frame(frame.constData(), frame.size(), 0);
    QVERIFY(message.size() > 0xFFFF);
    QCOMPARE(message.left(2), QByteArray("\xFF\xFF"));
}

QTEST_GUILESS_MAIN(tst_VornKepMessage)
#include "tst_vornkepmessage.moc"
