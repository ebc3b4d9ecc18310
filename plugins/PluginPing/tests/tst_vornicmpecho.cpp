/*
 * Checks VornIcmpEcho without opening a socket. request() lets buildRequest fill a buffer and
 * hands back the message as a byte array; the layout tests read that array field by field, while
 * the verdict rows patch its type, cut it short or put an IPv4 header before it and pass it to
 * readReply. kIdent and kSequence stand for the running ping, so a row counts as a foreign reply
 * by differing from them. The fixed send time in request() comes back in accepted replies.
 */
#include <QtTest>

#include <cstring>
#include <sys/socket.h>
#include <vector>

#include "vornicmpecho.h"

// The echo messages as bytes: the request's layout and checksum, and which
// datagrams a ping takes as its reply.
class tst_VornIcmpEcho : public QObject
{
    Q_OBJECT
private slots:
    void checksumOfKnownWords_data();
    void checksumOfKnownWords();
    void requestLayout_data();
    void requestLayout();
    void largestRequestFits();
    void replyVerdict_data();
    void replyVerdict();
};

namespace {

constexpr quint16 kIdent = 0x1234;
constexpr quint16 kSequence = 7;

// A type of 0xFF means "leave what buildRequest wrote". Another value overwrites only the first
// byte, so the checksum no longer matches; the rows expecting Accepted for such messages show that
// readReply's verdict does not depend on it.
QByteArray request(int family, quint16 ident, quint16 sequence, quint16 size, quint8 type = 0xFF)
{
    std::vector<uchar> packet(VornIcmpEcho::kPacketSize);
    const int length = VornIcmpEcho::buildRequest(packet.data(), family, ident, sequence, size, 1700000000, 123456);
    QByteArray bytes(reinterpret_cast<const char*>(packet.data()), length);
    if (type != 0xFF)
        bytes[0] = char(type);
    return bytes;
}

// An IPv4 datagram around an ICMP message, with `options` words of options.
QByteArray ipv4(const QByteArray& message, int options = 0)
{
    // The low half of the first byte is the header length in 32-bit words, which is how readReply
    // finds the message: 2 option words give 0x47, 7 words, so the message starts at byte 28.
    QByteArray header(20 + options * 4, '\0');
    header[0] = char(0x40 | (5 + options));
    return header + message;
}

quint16 bigEndian(const QByteArray& bytes, int at)
{
    // The casts to uchar matter where char is signed: a byte of 0x80 or more would otherwise
    // extend its sign over the high byte.
    return quint16((uchar(bytes[at]) << 8) | uchar(bytes[at + 1]));
}

} // namespace

void tst_VornIcmpEcho::checksumOfKnownWords_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("sum");
    // RFC 1071's example: the words 0001 f203 f4f5 f6f7 sum to ddf2.
    QTest::newRow("rfc 1071") << QByteArray::fromHex("0001f203f4f5f6f7") << QByteArray::fromHex("220d");
    // The last byte is padded on the right, f4 becoming f400: 0001 + f203 + f400 = 1e604, folded
    // to e605, whose complement is 19fa.
    QTest::newRow("odd length") << QByteArray::fromHex("0001f203f4") << QByteArray::fromHex("19fa");
    // ffff + ffff + 0001 = 1ffff; the first fold gives 10000, which carries again, and the second
    // gives 0001, complement fffe.
    QTest::newRow("carry folded twice") << QByteArray::fromHex("ffffffff0001") << QByteArray::fromHex("fffe");
    QTest::newRow("empty") << QByteArray() << QByteArray::fromHex("ffff");
}

void tst_VornIcmpEcho::checksumOfKnownWords()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, sum);
    const quint16 value = VornIcmpEcho::checksum(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size());
    // Compares the value as it lies in memory, since it is stored into the message unswapped;
    // comparing numbers would depend on the host's byte order.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(&value), 2).toHex(), sum.toHex());
}

void tst_VornIcmpEcho::requestLayout_data()
{
    // `fixed` is what precedes the caller's data: an 8-byte header and 16 bytes of send time, 24
    // in all, and for IPv4 20 zero bytes more, 44.
    QTest::addColumn<int>("family");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("fixed");
    QTest::addColumn<int>("type");
    QTest::newRow("ipv4") << int(AF_INET) << 32 << 44 << 8;
    QTest::newRow("ipv4 odd size") << int(AF_INET) << 9 << 44 << 8;
    QTest::newRow("ipv6") << int(AF_INET6) << 32 << 24 << 128;
}

void tst_VornIcmpEcho::requestLayout()
{
    QFETCH(int, family);
    QFETCH(int, size);
    QFETCH(int, fixed);
    QFETCH(int, type);
    const QByteArray bytes = request(family, kIdent, kSequence, quint16(size));
    QCOMPARE(bytes.size(), fixed + size);
    QCOMPARE(int(uchar(bytes[0])), type);
    QCOMPARE(int(bytes[1]), 0);
    QCOMPARE(bigEndian(bytes, 4), kIdent);
    QCOMPARE(bigEndian(bytes, 6), kSequence);
    qint64 seconds = 0;
    qint64 microseconds = 0;
    // The two times are in host byte order, unlike the identifier and sequence above.
    std::memcpy(&seconds, bytes.constData() + 8, 8);
    std::memcpy(&microseconds, bytes.constData() + 16, 8);
    QCOMPARE(seconds, qint64(1700000000));
    QCOMPARE(microseconds, qint64(123456));
    QCOMPARE(bytes.mid(24, fixed - 24), QByteArray(fixed - 24, '\0'));
    // A message with its checksum in place sums to zero.
    QCOMPARE(VornIcmpEcho::checksum(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size()), quint16(0));
    // An unsupported family gives length 0, and the null buffer requires that nothing is written
    // on that path.
    QCOMPARE(VornIcmpEcho::buildRequest(nullptr, AF_UNIX, kIdent, kSequence, 8, 0, 0), 0);
}

void tst_VornIcmpEcho::largestRequestFits()
{
    // IPv4 has the larger fixed part, so this is the tightest case: kMaxData plus 44 must fill the
    // buffer exactly.
    const QByteArray bytes = request(AF_INET, kIdent, kSequence, quint16(VornIcmpEcho::kMaxData));
    QCOMPARE(bytes.size(), VornIcmpEcho::kPacketSize);
    QCOMPARE(VornIcmpEcho::checksum(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size()), quint16(0));
}

void tst_VornIcmpEcho::replyVerdict_data()
{
    using Verdict = VornIcmpEcho::Verdict;
    QTest::addColumn<int>("family");
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<int>("verdict");
    QTest::addColumn<int>("offset");
    const QByteArray replyV4 = request(AF_INET, kIdent, kSequence, 32, 0);
    const QByteArray replyV6 = request(AF_INET6, kIdent, kSequence, 32, 129);
    QTest::newRow("v4 our reply") << int(AF_INET) << ipv4(replyV4) << int(Verdict::Accepted) << 20;
    QTest::newRow("v4 header options") << int(AF_INET) << ipv4(replyV4, 2) << int(Verdict::Accepted) << 28;
    QTest::newRow("v4 our own request") << int(AF_INET) << ipv4(request(AF_INET, kIdent, kSequence, 32))
                                        << int(Verdict::OtherType) << 20;
    QTest::newRow("v4 unreachable") << int(AF_INET) << ipv4(request(AF_INET, kIdent, kSequence, 32, 3))
                                    << int(Verdict::OtherType) << 20;
    QTest::newRow("v4 another ping") << int(AF_INET) << ipv4(request(AF_INET, kIdent + 1, kSequence, 32, 0))
                                     << int(Verdict::OtherEcho) << 20;
    QTest::newRow("v4 an earlier request") << int(AF_INET) << ipv4(request(AF_INET, kIdent, kSequence - 1, 32, 0))
                                           << int(Verdict::OtherEcho) << 20;
    // 27 message bytes after the header are too few for IPv4, whereas the IPv6 rows below accept a
    // bare 8-byte header and refuse 7.
    QTest::newRow("v4 too short") << int(AF_INET) << ipv4(replyV4.left(27)) << int(Verdict::TooShort) << 20;
    // 0x4f claims 15 words, a 60-byte header in a 30-byte datagram; the claimed offset is still
    // reported, but nothing may be read there.
    QTest::newRow("v4 options past the end") << int(AF_INET) << QByteArray(30, '\x4f') << int(Verdict::TooShort) << 60;
    QTest::newRow("v6 our reply") << int(AF_INET6) << replyV6 << int(Verdict::Accepted) << 0;
    QTest::newRow("v6 our own request") << int(AF_INET6) << request(AF_INET6, kIdent, kSequence, 32)
                                        << int(Verdict::OtherType) << 0;
    QTest::newRow("v6 neighbour solicitation") << int(AF_INET6) << request(AF_INET6, kIdent, kSequence, 32, 135)
                                               << int(Verdict::OtherType) << 0;
    QTest::newRow("v6 header only") << int(AF_INET6) << replyV6.left(8) << int(Verdict::Accepted) << 0;
    QTest::newRow("v6 too short") << int(AF_INET6) << replyV6.left(7) << int(Verdict::TooShort) << 0;
    // With no first byte there is no header length to read, so the offset stays 0 even for IPv4.
    QTest::newRow("nothing") << int(AF_INET) << QByteArray() << int(Verdict::TooShort) << 0;
}

void tst_VornIcmpEcho::replyVerdict()
{
    QFETCH(int, family);
    QFETCH(QByteArray, datagram);
    QFETCH(int, verdict);
    QFETCH(int, offset);
    const VornIcmpEcho::Reply reply = VornIcmpEcho::readReply(reinterpret_cast<const uchar*>(datagram.constData()),
                                                             datagram.size(), family, kIdent, kSequence);
    QCOMPARE(int(reply.verdict), verdict);
    QCOMPARE(reply.offset, offset);
    // The send time needs 24 message bytes, header and both times; 1700000000 s and 123456 us join
    // into 1700000000123456. The 8-byte IPv6 reply is accepted without one and reports -1.
    if (reply.verdict == VornIcmpEcho::Verdict::Accepted)
        QCOMPARE(reply.sentMicroseconds, datagram.size() - offset >= 24 ? qint64(1700000000123456) : qint64(-1));
}

QTEST_GUILESS_MAIN(tst_VornIcmpEcho)
#include "tst_vornicmpecho.moc"
