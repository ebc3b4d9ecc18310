/*
 * Feeds request and reply tables through the framing and the reply check with no port involved.
 * prepareFrame checks a task's writeData, wraps it in place for the two KKM_SHTR protocols and
 * advances a packet number held by the caller. VornReplyCheck then takes the reply in chunks,
 * collects it in the task's readData and answers each chunk with an outcome: wait, a length to
 * expect, a stop character to look for, or the end with an error code. Further tests cover replies
 * to other requests and how many bytes the check asks for before it can decide.
 */
#include <QtTest>

#include "portrask.h"
#include "vornreplycheck.h"
#include "vornserialcodes.h"
#include "vornserialprotocol.h"

// Requests checked and framed per protocol, and replies judged as their
// chunks arrive, against golden frames of the devices.
class tst_VornSerialProtocol : public QObject
{
    Q_OBJECT
private slots:
    void requests_data();
    void requests();
    void shtrix2LengthLimit();
    void replies_data();
    void replies();
    void rtuAnswersItsRequest_data();
    void rtuAnswersItsRequest();
    void bytesToJudge_data();
    void bytesToJudge();
};

namespace {

using Outcome = VornReplyCheck::Outcome;

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// The names are picked by the numeric value of the kind, so their order must follow the enum's. A
// new kind needs a name here too, or the index runs past the array.
QString kindName(Outcome::Kind kind)
{
    const char* const names[] = {"wait", "expect", "stopchar", "end"};
    return QLatin1String(names[kind]);
}

} // namespace

// packetBefore is the number used last, before this request. An empty sent means that the frame is
// not compared. In the rows with an error, sent equals the request, because a refused request must
// be left as it was.
void tst_VornSerialProtocol::requests_data()
{
    QTest::addColumn<int>("protocol");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("packetBefore");
    QTest::addColumn<int>("error");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<uint>("number");
    QTest::addColumn<uint>("command");
    const QByteArray rtu = hex("01 03 00 00 00 01 84 0a");
    QTest::newRow("RTU of 6 bytes") << 1 << rtu.left(6) << 0 << -11 << rtu.left(6) << 0u << 0u;
    // Only the length is checked: the last CRC byte is cut off here, and the request still passes.
    QTest::newRow("RTU of 7 bytes goes as it is") << 1 << rtu.left(7) << 0 << 0 << rtu.left(7) << 0u << 0u;
    QTest::newRow("ASCII of 15 bytes") << 2 << QByteArray(":010300000001FB") << 0 << -11 << QByteArray(":010300000001FB")
                                       << 0u << 0u;
    // With 17 characters the length is sufficient, so -12 can only come from the missing colon.
    QTest::newRow("ASCII without colon") << 2 << QByteArray(" 010300000001FB\r\n") << 0 << -12
                                         << QByteArray(" 010300000001FB\r\n") << 0u << 0u;
    QTest::newRow("ASCII request") << 2 << QByteArray(":010300000001FB\r") << 0 << 0 << QByteArray(":010300000001FB\r")
                                   << 0u << 0u;
    const QByteArray poli = hex("02 01 08 00 55 01 02 03 04 05 06 07 08");
    QTest::newRow("POLIMASTER of 12 bytes") << 3 << poli.left(12) << 0 << -11 << poli.left(12) << 0u << 0u;
    QTest::newRow("POLIMASTER request") << 3 << poli << 0 << 0 << poli << 0u << 0u;
    QByteArray noMark = poli;
    noMark[4] = 0x56;
    QTest::newRow("POLIMASTER without 0x55") << 3 << noMark << 0 << 243 << noMark << 0u << 0u;
    QTest::newRow("INT of 2 bytes") << 6 << hex("05 01") << 0 << -11 << hex("05 01") << 0u << 0u;
    QTest::newRow("INT request") << 6 << hex("05 01 02") << 0 << 0 << hex("05 01 02") << 0u << 0u;
    QTest::newRow("NONE goes as it is") << 0 << hex("01") << 0 << 0 << hex("01") << 0u << 0u;
    // The frame is 8F, the length 3 with its low byte first, the number 5, the request and two CRC
    // bytes. The length covers the number and the data: 2 + 1.
    QTest::newRow("KKM_SHTR2 frame") << 5 << hex("10") << 4 << 0 << hex("8f 03 00 05 00 10 1f 06") << 5u << 16u;
    // 8F starts a frame, so inside it becomes 9F 81, and the escape 9F itself becomes 9F 83. The
    // length 4 counts the bytes before stuffing, 2 for the number and 2 for the data, and the
    // command is the raw first byte, 8F.
    QTest::newRow("KKM_SHTR2 stuffs 8F and 9F") << 5 << hex("8f 9f") << 5 << 0 << hex("8f 04 00 06 00 9f 81 9f 83 d8 56")
                                                << 6u << 0x8Fu;
    // The frame carries the number in two bytes, so 0xFFFF is followed by 0.
    QTest::newRow("KKM_SHTR2 number wraps at 16 bits") << 5 << hex("10") << 0xFFFF << 0 << QByteArray() << 0u << 16u;
    // The last byte is the XOR of the length and the data: 02 ^ 11 ^ 22 = 31. The start byte is
    // left out of it. The number is counted although the frame does not carry it.
    QTest::newRow("KKM_SHTR1 frame") << 4 << hex("11 22") << 0 << 0 << hex("02 02 11 22 31") << 1u << 0x11u;
    QTest::newRow("KKM_SHTR1 too long") << 4 << QByteArray(254, 'a') << 0 << 246 << QByteArray(254, 'a') << 0u << 0u;
}

void tst_VornSerialProtocol::requests()
{
    QFETCH(int, protocol);
    QFETCH(QByteArray, request);
    QFETCH(int, packetBefore);
    QFETCH(QByteArray, sent);
    PORTRASK task;
    task.modbus = protocol;
    task.writeData = request;
    // prepareFrame changes the number through a reference, so it needs a variable of its own
    // rather than the row's constant.
    qint32 packet = packetBefore;
    QTEST(VornSerialProtocol::prepareFrame(task, packet), "error");
    if (!sent.isEmpty())
        QCOMPARE(task.writeData.toHex(' '), sent.toHex(' '));
    QTEST(task.num_packet, "number");
    QTEST(task.cmd_packet, "command");
}

void tst_VornSerialProtocol::shtrix2LengthLimit()
{
    PORTRASK task;
    task.modbus = VornSerialCodes::KkmShtr2;
    task.writeData = QByteArray(12286, 'x');
    qint32 packet = 0;
    // A refused request must not use up a packet number. It also has to stay unframed, so that
    // cutting one byte below leaves exactly 12285, the longest request accepted.
    QCOMPARE(VornSerialProtocol::prepareFrame(task, packet), 246);
    QCOMPARE(packet, 0);
    task.writeData.chop(1);
    QCOMPARE(VornSerialProtocol::prepareFrame(task, packet), 0);
    QCOMPARE(packet, 1);
}

// length has two meanings: after "expect" it is the full reply length the check returned, after
// "end" it is the task's cntBytesToRead, and 0 with "end" leaves it unchecked. data is what
// readData holds at the end, which for a KKM reply depends on whether it was accepted.
void tst_VornSerialProtocol::replies_data()
{
    QTest::addColumn<int>("protocol");
    QTest::addColumn<QByteArrayList>("chunks");
    QTest::addColumn<QString>("kinds");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("error");
    QTest::addColumn<QByteArray>("data");
    const QByteArray rtu = hex("01 03 04 00 0a 00 0b 9b f6");
    // The third byte counts the data bytes: 3 + 4 + 2 CRC bytes = 9.
    QTest::newRow("RTU in one chunk") << 1 << QByteArrayList{rtu} << "expect" << 9 << 0 << rtu;
    // The byte count is already in the first three bytes, but the check waits until it has five,
    // the size of an exception reply.
    QTest::newRow("RTU as 3 then 6") << 1 << QByteArrayList{rtu.left(3), rtu.mid(3)} << "wait expect" << 9 << 0 << rtu;
    QTest::newRow("RTU exception") << 1 << QByteArrayList{hex("01 83 02 c0 f1")} << "end" << 0 << 2 << hex("01 83 02 c0 f1");
    // An exception code of 0 passed on as the error would look like success, so it is turned into
    // -13.
    QTest::newRow("RTU exception code 0 is malformed") << 1 << QByteArrayList{hex("01 83 00 c0 f1")} << "end" << 0 << -13
                                                       << hex("01 83 00 c0 f1");
    // Replies to writes carry no byte count. Their length is a fixed 8, known before the last
    // bytes are in.
    QTest::newRow("RTU write of 16, 6 bytes in") << 1 << QByteArrayList{hex("01 10 00 01 00 02")} << "expect" << 8 << 0
                                                 << hex("01 10 00 01 00 02");
    QTest::newRow("RTU write of 5 waits for 8 bytes") << 1 << QByteArrayList{hex("01 05 00 01 ff")} << "expect" << 8 << 0
                                                      << hex("01 05 00 01 ff");
    // 0xfb is 251, just over the limit.
    QTest::newRow("RTU byte count above 250") << 1 << QByteArrayList{hex("01 03 fb 00 00")} << "end" << 0 << 15
                                              << hex("01 03 fb 00 00");
    // The length of a reply to this function can't be worked out, so the bytes received so far are
    // taken as the whole.
    QTest::newRow("RTU other function takes what came") << 1 << QByteArrayList{hex("01 2b 01 02 03 04 05")} << "expect"
                                                        << 7 << 0 << hex("01 2b 01 02 03 04 05");
    // The exception is recognised from its hex digits at once, without waiting for the line end.
    QTest::newRow("ASCII exception 83 02") << 2 << QByteArrayList{QByteArray(":018302")} << "end" << 0 << 2
                                           << QByteArray(":018302");
    QTest::newRow("ASCII exception code unreadable") << 2 << QByteArrayList{QByteArray(":0183ZZ")} << "end" << 0 << 255
                                                     << QByteArray(":0183ZZ");
    // An ASCII reply gives no length, so each chunk gets the same answer and finding the end is
    // left to the caller.
    QTest::newRow("ASCII reply ends by stop char") << 2 << QByteArrayList{QByteArray(":0103"), QByteArray("02000AF0\r\n")}
                                                   << "stopchar stopchar" << 0 << 0 << QByteArray(":010302000AF0\r\n");
    QTest::newRow("ASCII without colon") << 2 << QByteArrayList{QByteArray("x")} << "stopchar" << 0 << 0 << QByteArray("x");
    // Bytes three and four hold the length, low byte first: 8 + 4 = 12.
    QTest::newRow("POLIMASTER length") << 3 << QByteArrayList{hex("02 01 08 00 aa")} << "expect" << 12 << 0
                                       << hex("02 01 08 00 aa");
    // 0x55 is the mark of a request, so it is not accepted in a reply.
    QTest::newRow("POLIMASTER with 0x55") << 3 << QByteArrayList{hex("02 01 08 00 55")} << "end" << 0 << 241
                                          << hex("02 01 08 00 55");
    // 01 08 with the low byte first is 0x0801 = 2049, one above the limit.
    QTest::newRow("POLIMASTER above 2048") << 3 << QByteArrayList{hex("02 01 01 08 aa")} << "end" << 0 << 242
                                           << hex("02 01 01 08 aa");
    QTest::newRow("INT of 8 in one chunk") << 6 << QByteArrayList{hex("05 01 02 03 04 05 06 07")} << "expect" << 8 << 0
                                           << hex("05 01 02 03 04 05 06 07");
    QTest::newRow("INT waits for 3") << 6 << QByteArrayList{hex("05 01")} << "wait" << 0 << 0 << hex("05 01");
    const QByteArray kkm = hex("8f 04 00 05 00 10 00 87 b7");
    // Of the 9 bytes the start, length and number are dropped, and the answer keeps its two CRC
    // bytes at the end.
    QTest::newRow("KKM_SHTR2 reply") << 5 << QByteArrayList{kkm} << "end" << 9 << 0 << hex("10 00 87 b7");
    const QByteArray stuffedReply = hex("8f 05 00 07 00 10 9f 81 01 59 b7");
    // The 11 bytes received shrink to 10, because 9F 81 stands for one 8F. Lengths count unstuffed
    // bytes: 1 + 2 + 5 + 2 = 10.
    QTest::newRow("KKM_SHTR2 unstuffed") << 5 << QByteArrayList{stuffedReply} << "end" << 10 << 0 << hex("10 8f 01 59 b7");
    // After "expect" this protocol still has to take chunks, since stuffing can make the received
    // bytes outnumber the expected length and the CRC has to be checked at the end.
    QTest::newRow("KKM_SHTR2 over three chunks")
        << 5 << QByteArrayList{stuffedReply.left(4), stuffedReply.mid(4, 5), stuffedReply.mid(9)} << "wait expect end"
        << 10 << 0 << hex("10 8f 01 59 b7");
    // The first chunk ends with a lone 9F, which means nothing until the next byte. The check must
    // remember it between calls to turn 9F 83 into one 9F.
    const QByteArray split = hex("8f 06 00 07 00 10 01 02 9f 83 17 41");
    QTest::newRow("KKM_SHTR2 escape split across chunks") << 5 << QByteArrayList{split.left(9), split.mid(9)}
                                                          << "expect end" << 11 << 0 << hex("10 01 02 9f 17 41");
    QByteArray badCrc = kkm;
    badCrc[8] = 0;
    // A reply that fails a check keeps its whole frame in readData, header included, so the
    // stripping may happen only after the checks have passed.
    QTest::newRow("KKM_SHTR2 CRC") << 5 << QByteArrayList{badCrc} << "end" << 9 << 255 << hex("8f 04 00 05 00 10 00 87 00");
    QByteArray badStart = kkm;
    badStart[0] = 0x02;
    QTest::newRow("KKM_SHTR2 start byte") << 5 << QByteArrayList{badStart} << "end" << 9 << 244
                                          << hex("02 04 00 05 00 10 00 87 b7");
    // The length includes the two bytes of the number, so 1 is impossible.
    QTest::newRow("KKM_SHTR2 length 1") << 5 << QByteArrayList{hex("8f 01 00 05 00 10 00 87 b7")} << "end" << 0 << 246
                                        << hex("8f 01 00 05 00 10 00 87 b7");
    // 01 09 with the low byte first is 0x0901 = 2305.
    QTest::newRow("KKM_SHTR2 above 2048") << 5 << QByteArrayList{hex("8f 01 09 05 00 10 00 87 b7")} << "end" << 0 << 245
                                          << hex("8f 01 09 05 00 10 00 87 b7");
    // 9F may be followed only by 81 or 83. The bytes unstuffed before the bad pair stay in
    // readData.
    QTest::newRow("KKM_SHTR2 bad stuffing") << 5 << QByteArrayList{hex("8f 04 00 05 9f 10 00 87 b7")} << "end" << 0 << -13
                                            << hex("8f 04 00 05");
    // In this row and the next two, extra bytes follow a complete reply. Unstuffing has to stop at
    // the frame's length, or a broken or unfinished escape after it would spoil a good answer.
    QTest::newRow("KKM_SHTR2 reply with the next frame's start") << 5 << QByteArrayList{kkm + hex("8f 04")} << "end" << 9
                                                                << 0 << hex("10 00 87 b7");
    QTest::newRow("KKM_SHTR2 bad stuffing after the reply") << 5 << QByteArrayList{kkm + hex("9f 10")} << "end" << 9
                                                            << 0 << hex("10 00 87 b7");
    QTest::newRow("KKM_SHTR2 reply with an escape after it") << 5 << QByteArrayList{kkm + hex("9f")} << "end" << 9 << 0
                                                             << hex("10 00 87 b7");
    // The leading 06 is skipped and not counted: start, length, two data bytes and the LRC make 5.
    // Only the data is kept.
    QTest::newRow("KKM_SHTR1 after ACK") << 4 << QByteArrayList{hex("06 02 02 11"), hex("22 31")} << "expect end" << 5
                                         << 0 << hex("11 22");
    // The right LRC is 31, so the frame is refused with 255 and left whole.
    QTest::newRow("KKM_SHTR1 LRC") << 4 << QByteArrayList{hex("02 02 11 22 30")} << "end" << 5 << 255
                                   << hex("02 02 11 22 30");
}

void tst_VornSerialProtocol::replies()
{
    QFETCH(int, protocol);
    QFETCH(QByteArrayList, chunks);
    QFETCH(QString, kinds);
    QFETCH(int, length);
    QFETCH(QByteArray, data);
    PORTRASK task;
    task.modbus = protocol;
    VornReplyCheck check(protocol);
    qint32 packet = 0;
    QStringList seen;
    Outcome outcome;
    for (const QByteArray& chunk : chunks) {
        // Another chunk may be given only while the check is still active or, once it has handed
        // the end over to the stop character, after StopChar. A row with chunks left after a final
        // outcome fails here.
        QVERIFY(check.active() || outcome.kind == Outcome::StopChar);
        outcome = check.take(task, chunk.constData(), chunk.size(), packet);
        seen << kindName(outcome.kind);
    }
    QCOMPARE(seen.join(QLatin1Char(' ')), kinds);
    if (outcome.kind == Outcome::Expect)
        QCOMPARE(outcome.length, length);
    else if (outcome.kind == Outcome::End && length != 0)
        QCOMPARE(task.cntBytesToRead, length);
    QTEST(outcome.error, "error");
    QCOMPARE(task.readData.toHex(' '), data.toHex(' '));
}

// Frames that answer another request (late replies) are skipped before the
// reply to the task's own request.
void tst_VornSerialProtocol::rtuAnswersItsRequest_data()
{
    // Whether a frame belongs to the request is told by its address, its function and, for reads,
    // its byte count. Two registers need a count of 4, so a reply with a count of 2 is foreign.
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArrayList>("chunks");
    QTest::addColumn<QString>("kinds");
    QTest::addColumn<int>("error");
    QTest::addColumn<QByteArray>("data");
    const QByteArray twoRegisters = hex("01 03 00 00 00 02 c4 0b");
    const QByteArray own = hex("01 03 04 00 0a 00 0b 9b f6");
    const QByteArray oneRegister = hex("01 03 02 00 0a 38 43");
    QTest::newRow("own reply") << twoRegisters << QByteArrayList{own} << "expect" << 0 << own;
    QTest::newRow("reply of one register first") << twoRegisters << QByteArrayList{oneRegister + own} << "expect" << 0
                                                 << own;
    // Five bytes are enough to see that the frame is foreign and 7 bytes long. Its other two bytes
    // open the second chunk and must be dropped before the three bytes of the own reply are
    // counted, hence the second wait.
    QTest::newRow("foreign reply split across chunks")
        << twoRegisters << QByteArrayList{oneRegister.left(5), oneRegister.mid(5) + own.left(3), own.mid(3)}
        << "wait wait expect" << 0 << own;
    QTest::newRow("another address") << twoRegisters << QByteArrayList{hex("02 03 04 00 0a 00 0b 00 00") + own}
                                     << "expect" << 0 << own;
    // 86 is function 06 with the exception bit, while the request used 03. An exception is 5 bytes
    // long, so the check knows how much to skip.
    QTest::newRow("exception to another function") << twoRegisters << QByteArrayList{hex("01 86 02 c3 a1") + own}
                                                   << "expect" << 0 << own;
    QTest::newRow("exception to its function") << twoRegisters << QByteArrayList{hex("01 83 02 c0 f1")} << "end" << 2
                                               << hex("01 83 02 c0 f1");
    QTest::newRow("write answered by its echo") << hex("01 06 00 01 00 03 98 0b") << QByteArrayList{hex("01 06 00 01 00")}
                                                << "expect" << 0 << hex("01 06 00 01 00");
    // Skipping needs a length, and an unknown function gives none, so the frame is judged as the
    // reply in spite of its different address.
    QTest::newRow("unknown function is judged as the reply") << twoRegisters << QByteArrayList{hex("07 2b 01 02 03 04")}
                                                             << "expect" << 0 << hex("07 2b 01 02 03 04");
    // 0xff has the exception bit set, so the third byte, 0xff = 255, becomes the error.
    QTest::newRow("noise is judged as the reply") << twoRegisters << QByteArrayList{hex("ff ff ff ff ff")} << "end" << 255
                                                  << hex("ff ff ff ff ff");
}

void tst_VornSerialProtocol::rtuAnswersItsRequest()
{
    QFETCH(QByteArrayList, chunks);
    QFETCH(QByteArray, data);
    PORTRASK task;
    task.modbus = VornSerialCodes::Rtu;
    QFETCH(QByteArray, request);
    // The check compares frames with the request in writeData, so it has to be there before the
    // first chunk is taken.
    task.writeData = request;
    VornReplyCheck check(task.modbus);
    qint32 packet = 0;
    QStringList seen;
    Outcome outcome;
    for (const QByteArray& chunk : chunks) {
        QVERIFY(check.active());
        outcome = check.take(task, chunk.constData(), chunk.size(), packet);
        seen << kindName(outcome.kind);
    }
    QTEST(seen.join(QLatin1Char(' ')), "kinds");
    QTEST(outcome.error, "error");
    QCOMPARE(task.readData.toHex(' '), data.toHex(' '));
}

// The exchange sleeps while the bytes the check asks for come: none of them
// but the last may decide anything, or the exchange would see a decision
// late. The reply is taken byte by byte while the check is on.
void tst_VornSerialProtocol::bytesToJudge_data()
{
    QTest::addColumn<int>("protocol");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("asked");
    const QByteArray own = hex("01 03 04 00 0a 00 0b 9b f6");
    // The list stops when the check is done: the fifth byte settles the length, so the remaining
    // four are not asked about.
    QTest::newRow("RTU registers") << 1 << own << "5 4 3 2 1";
    QTest::newRow("RTU exception") << 1 << hex("01 83 02 c0 f1") << "5 4 3 2 1";
    // The fifth byte shows a foreign frame of 7 bytes. Its 2 remaining bytes and the first 5 of
    // the next reply can't decide anything, so the check asks for 7.
    QTest::newRow("RTU reply to another request first") << 1 << hex("01 03 02 00 0a 38 43") + own
                                                        << "5 4 3 2 1 7 6 5 4 3 2 1";
    QTest::newRow("INT") << 6 << hex("05 01 02 03 04 05 06 07") << "3 2 1";
    QTest::newRow("ASCII, any byte may end it") << 2 << QByteArray(":0103") << "1 1 1 1 1";
    QTest::newRow("KKM_SHTR2, any byte may end it") << 5 << hex("8f 04 00 05") << "1 1 1 1";
}

void tst_VornSerialProtocol::bytesToJudge()
{
    QFETCH(int, protocol);
    QFETCH(QByteArray, reply);
    PORTRASK task;
    task.modbus = protocol;
    // The request reads two registers, which makes the 7-byte reply in the RTU row foreign. The
    // other protocols get the same bytes.
    task.writeData = hex("01 03 00 00 00 02 c4 0b");
    VornReplyCheck check(protocol);
    qint32 packet = 0;
    QStringList asked;
    QList<Outcome::Kind> kinds;
    for (int i = 0; i < reply.size() && check.active(); ++i) {
        // The question has to be put before the byte is taken, so that asked and kinds line up by
        // index.
        asked << QString::number(check.bytesToJudge(task));
        kinds << check.take(task, reply.constData() + i, 1, packet).kind;
    }
    QTEST(asked.join(QLatin1Char(' ')), "asked");
    for (int i = 0; i < asked.size(); ++i) {
        // An answer of n at byte i promises that the next n - 1 bytes only wait. With 5 at the
        // first byte, indexes 0 to 3 are checked and index 4 is free to decide. An answer of 1
        // promises nothing, and qMin guards against a reply that ends early.
        for (int j = i; j < qMin(i + asked.at(i).toInt() - 1, kinds.size()); ++j)
            QVERIFY2(kinds.at(j) == Outcome::Wait, qPrintable(QStringLiteral("byte %1 decided").arg(j + 1)));
    }
}

QTEST_GUILESS_MAIN(tst_VornSerialProtocol)
#include "tst_vornserialprotocol.moc"
