/*
 * Feeds hand-written bytes to the packet encoders, the decoder and the frame reader, with no
 * socket involved. Two byte orders meet here: the frame's length head is little-endian, the
 * payload's fields are big-endian. Decoding is checked by a table of rows and by a loop over the
 * cuts of one list; the reader gets frames in pieces and heads it has to refuse.
 */
#include <QtTest>

#include "vorndebugpacket.h"

// Lets the enum serve as a test column type.
Q_DECLARE_METATYPE(VornDebugPacket::Refusal)

// The debugger's frames and payloads byte for byte, the decoding of cut-off
// commands and of counts and lengths past the payload's end, and the frame
// reader's limits.
class tst_VornDebugPacket : public QObject
{
    Q_OBJECT
private slots:
    void frameHasLittleEndianLength();
    void breakpointListLayout();
    void positionChangeLayout();
    void decode_data();
    void decode();
    void frameReader();
    void frameReaderRefusesBadLengths_data();
    void frameReaderRefusesBadLengths();
    void decodesEveryCutOfAList();
};

void tst_VornDebugPacket::frameHasLittleEndianLength()
{
    // The literal is split because "\x00abc" would take a, b and c as hex digits of the escape;
    // the size 7 is given since the string holds NULs.
    QCOMPARE(VornDebugPacket::frame("abc"), QByteArray("\x03\x00\x00\x00" "abc", 7));
}

void tst_VornDebugPacket::breakpointListLayout()
{
    // Code 11, a count of 2, then the lines in the order given, not sorted.
    QCOMPARE(VornDebugPacket::breakpointList({3, 1}).toHex(),
             QByteArray("0000000b" "00000002" "00000003" "00000001"));
}

void tst_VornDebugPacket::positionChangeLayout()
{
    // Text lengths count UTF-16 bytes, so "ab" has length 4; a null text is written as all ones,
    // which keeps it apart from an empty one. The last two bytes are the flags in argument order.
    const QByteArray bytes = VornDebugPacket::positionChange(QStringLiteral("ab"), QString(), 4, {5},
                                                             {{QStringLiteral("x"), QStringLiteral("1")}}, {}, true, false);
    QCOMPARE(bytes.toHex(), QByteArray("0000000a"          // code 10
                                       "0000000400610062"  // "ab"
                                       "ffffffff"          // null message
                                       "00000004"          // line
                                       "0000000100000005"  // breakpoints
                                       "00000001" "000000020078" "000000020031"  // watches
                                       "00000000"          // real-time watches
                                       "01" "00"));
}

void tst_VornDebugPacket::decode_data()
{
    using R = VornDebugPacket::Refusal;
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("line");
    QTest::addColumn<bool>("flag");
    QTest::addColumn<int>("watches");
    QTest::addColumn<VornDebugPacket::Refusal>("refusal");
    QTest::newRow("toggle") << QByteArray::fromHex("0000000100000007") << 1 << 7 << false << 0 << R::None;
    // Two of the line's four bytes are missing: the line stays 0 and nothing is refused.
    QTest::newRow("toggle cut off") << QByteArray::fromHex("000000010000") << 1 << 0 << false << 0 << R::None;
    QTest::newRow("flag") << QByteArray::fromHex("0000000801") << 8 << 0 << true << 0 << R::None;
    QTest::newRow("flag missing") << QByteArray::fromHex("00000009") << 9 << 0 << false << 0 << R::None;
    // One pair, "x" and a null value: ffffffff marks null and is not a length.
    QTest::newRow("watch list") << QByteArray::fromHex("00000002" "00000001" "000000020078" "ffffffff") << 2 << 0 << false << 1
                                << R::None;
    // Half a count reads as no list, without a refusal.
    QTest::newRow("list before its count") << QByteArray::fromHex("0000000c" "0000") << 12 << 0 << false << 0 << R::None;
    QTest::newRow("bytes after the arguments") << QByteArray::fromHex("00000002" "00000000" "ffff") << 2 << 0 << false << 0
                                               << R::None;
    // Each of these made Qt's reader reserve the count it declared: the
    // first, a frame of 12 bytes, aborted the host.
    QTest::newRow("largest count") << QByteArray::fromHex("00000002" "7fffffff") << 2 << 0 << false << 0 << R::CountPastEnd;
    QTest::newRow("count of all ones") << QByteArray::fromHex("0000000c" "ffffffff" "00000000") << 12 << 0 << false << 0
                                       << R::CountPastEnd;
    // Two pairs need at least 16 bytes for their four length fields, but 8 follow the count.
    QTest::newRow("count one past") << QByteArray::fromHex("00000002" "00000002" "00000000" "00000000") << 2 << 0 << false
                                    << 0 << R::CountPastEnd;
    // The first pair is whole, yet no watch is expected: a refused list gives nothing.
    QTest::newRow("watch list cut off") << QByteArray::fromHex("00000002" "00000002" "000000020078" "ffffffff" "00000000")
                                        << 2 << 0 << false << 0 << R::CountPastEnd;
    QTest::newRow("text longer than the rest") << QByteArray::fromHex("00000002" "00000001" "7ffffffe" "00000000") << 2 << 0
                                               << false << 0 << R::CountPastEnd;
    // Three bytes cannot be whole UTF-16 units, so this is refused although four bytes follow.
    QTest::newRow("odd text length") << QByteArray::fromHex("00000002" "00000001" "00000003" "00610062") << 2 << 0 << false
                                     << 0 << R::OddText;
    QTest::newRow("shorter than a code") << QByteArray::fromHex("0000") << 0 << 0 << false << 0 << R::None;
    QTest::newRow("empty") << QByteArray() << 0 << 0 << false << 0 << R::None;
    // Code 3 carries no watch list, so the huge count is left unread.
    QTest::newRow("list of another code is not read") << QByteArray::fromHex("00000003" "7fffffff") << 3 << 0 << false << 0
                                                      << R::None;
}

void tst_VornDebugPacket::decode()
{
    QFETCH(QByteArray, payload);
    const VornDebugPacket::Command command = VornDebugPacket::decode(payload);
    // QTEST needs the value's type to equal the column's, hence the casts to int.
    QTEST(int(command.code), "code");
    QTEST(int(command.line), "line");
    QTEST(command.flag, "flag");
    QTEST(int(command.watches.size()), "watches");
    QTEST(command.refusal, "refusal");
}

// A list cut at any byte is refused or, before its count, empty; never
// more than the bytes carry. Empty and null texts stay apart.
void tst_VornDebugPacket::decodesEveryCutOfAList()
{
    QByteArray whole;
    QDataStream stream(&whole, QIODevice::WriteOnly);
    // Pins the stream format, so the bytes do not depend on the Qt library's default.
    stream.setVersion(12);
    const VornWatchList watches{{QStringLiteral("a"), QString()}, {QLatin1String(""), QStringLiteral("ёж")}};
    stream << qint32(VornDebugPacket::SetWatchVariables) << watches;
    const VornDebugPacket::Command decoded = VornDebugPacket::decode(whole);
    QCOMPARE(decoded.refusal, VornDebugPacket::Refusal::None);
    QCOMPARE(decoded.watches, watches);
    // QString's == takes null and empty as equal, so the comparison above would miss a mix-up.
    QVERIFY(decoded.watches.at(0).second.isNull());
    QVERIFY(!decoded.watches.at(1).first.isNull());
    // From 4 on the code is whole; cuts 4 to 7 break the count, and cuts 8 to 29 of the 30 bytes
    // break the pairs it promises.
    for (int cut = 4; cut < whole.size(); ++cut) {
        const VornDebugPacket::Command command = VornDebugPacket::decode(whole.left(cut));
        QVERIFY2(command.watches.isEmpty(), qPrintable(QString::number(cut)));
        QCOMPARE(command.refusal, cut < 8 ? VornDebugPacket::Refusal::None : VornDebugPacket::Refusal::CountPastEnd);
    }
}

void tst_VornDebugPacket::frameReader()
{
    VornDebugFrameReader reader;
    // Frames of 7, 4 and 9 bytes; the first piece of 5 ends inside the first payload.
    const QByteArray two = VornDebugPacket::frame("one") + VornDebugPacket::frame(QByteArray()) + VornDebugPacket::frame("three");
    QByteArray payload;
    reader.append(two.left(5));
    QVERIFY(!reader.next(&payload));
    reader.append(two.mid(5));
    QVERIFY(reader.next(&payload));
    QCOMPARE(payload, QByteArray("one"));
    // An empty frame is a payload too: the return value tells it from having none.
    QVERIFY(reader.next(&payload));
    QCOMPARE(payload, QByteArray());
    QVERIFY(reader.next(&payload));
    QCOMPARE(payload, QByteArray("three"));
    QVERIFY(!reader.next(&payload));
    QVERIFY(!reader.spoiled());
}

void tst_VornDebugPacket::frameReaderRefusesBadLengths_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::newRow("negative") << QByteArray::fromHex("ffffffff");
    // Little-endian for 0x00100001, one more than 1 MiB.
    QTest::newRow("above the limit") << QByteArray::fromHex("01001000");
    QTest::newRow("largest") << QByteArray::fromHex("ffffff7f");
}

void tst_VornDebugPacket::frameReaderRefusesBadLengths()
{
    QFETCH(QByteArray, head);
    VornDebugFrameReader reader;
    reader.append(head + "xyz");
    QByteArray payload;
    QVERIFY(!reader.next(&payload));
    // next() also returns false for a frame still waiting for bytes; spoiled() tells a refused
    // head from that.
    QVERIFY(reader.spoiled());
}

// Runs under QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(tst_VornDebugPacket)
#include "tst_vorndebugpacket.moc"
