/*
 * Each test builds datagrams either with VornUdpFragments::split or by hand with forged(), feeds
 * them to a Receiver, and checks the returned Offer, the rebuilt bytes, the reports and the count
 * of open assemblies or pending bytes. The helpers share one default key, sender and base time, so
 * a test names just what it varies. Sizes rest on one sum: a datagram of at most 1200 bytes is a
 * 27-byte header, a 32-byte MAC and a chunk of up to 1141 bytes. Report texts are compared word
 * for word, so rewording one in the class breaks tests here.
 */
#include <QtTest>

#include <QDataStream>
#include <algorithm>
#include <numeric>

#include "vornnetworklimits.h"
#include "vornudpfragments.h"

// Fragment datagrams as bytes: their layout, the digests behind the MAC,
// and the reassembly with its limits, conflicts and expiry, on a clock the
// test sets.
class tst_VORNUdpFragments : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test pairs a slot with the one of the same name plus _data: the _data slot fills a table,
    // and the test then runs once for each row.
    void digests_data();
    void digests();
    void datagramSizes_data();
    void datagramSizes();
    void headerLayout();
    void anyOrderCompletesOnce_data();
    void anyOrderCompletesOnce();
    void repeatedFragment();
    void refused_data();
    void refused();
    void forgedFragmentDropped();
    void sendersApart();
    void forgedTotalHoldsOnlyItsBytes();
    void memoryLimit_data();
    void memoryLimit();
    void assemblyCountLimit();
    void expiry_data();
    void expiry();
    void emptyMessageInOneFragment();
};

namespace {

// Shared by the two rejections in forgedFragmentDropped, which must give the same text for altered
// bytes and for a wrong password.
const QString kMacError = QStringLiteral("ошибка MAC UDP-фрагмента");

// The tests vary only the port, which is enough to make a different sender, as sendersApart shows.
const QHostAddress kSender(QStringLiteral("10.0.0.5"));
constexpr quint16 kPort = 40000;
// The class takes the time as an argument, so tests offset this base instead of sleeping. Only
// differences from it matter.
constexpr qint64 kNow = 1700000000000;

// Without a password this is the key Receiver::offer checks against. Datagrams split with any
// other password must fail the MAC check there.
QByteArray key(const QString& password = QString())
{
    return VornUdpFragments::macKey(VornUdpFragments::defaultLabel(), password);
}

// The pattern repeats every 256 bytes, and 1141 is no multiple of 256, so neighbouring chunks
// differ: chunks 0, 1 and 2 start with bytes 3, 54 and 105. Chunks joined in the wrong order
// therefore can't pass for the whole message.
QByteArray message(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + 3) & 0xFF);
    return bytes;
}

// The report callback captures this, so a Receiver must stay where it was built: in a copy, the
// callback would still append to the first object's list.
struct Receiver
{
    Receiver() { fragments.setReport([this](const QString& text) { reports << text; }); }
    VornUdpFragments::Offer offer(const QByteArray& datagram, QByteArray* out = nullptr,
                                  const QHostAddress& from = kSender, quint16 port = kPort, qint64 now = kNow)
    {
        return fragments.offer(datagram, from, port, key(), now, out);
    }
    VornUdpFragments fragments;
    QStringList reports;
};

// The datagram with the header fields given, its MAC made over them.
QByteArray forged(qint32 index, qint32 count, qint32 total, const QByteArray& chunk, qint64 id = 7)
{
    // The fields are written in wire order and take 27 bytes with the magic and version. Nothing
    // is checked, so a test can state an impossible index, count or total.
    QByteArray header;
    QDataStream out(&header, QIODevice::WriteOnly);
    out.setVersion(12);
    out << VornUdpFragments::kMagic << VornUdpFragments::kVersion << id << index << count << total
        << qint16(chunk.size());
    // The MAC covers header and chunk but sits between them. As it is valid for the default key, a
    // refusal of such a datagram comes from its fields and not from the MAC.
    return header + VORNNetworkLimits::hmacSha256(key(), header + chunk) + chunk;
}

} // namespace

void tst_VORNUdpFragments::digests_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("digest");
    // A null key marks a plain SHA-256 row; digests() tests isNull, not isEmpty.
    QTest::newRow("sha256 abc") << QByteArray() << QByteArray("abc")
                                << QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // The text is 56 bytes long. SHA-256 padding needs at least 9 more, which passes the 64-byte
    // block and forces a second one.
    QTest::newRow("sha256 two blocks")
        << QByteArray() << QByteArray("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")
        << QByteArray("248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    QTest::newRow("hmac short key") << QByteArray(20, '\x0b') << QByteArray("Hi There")
                                    << QByteArray("b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
    // HMAC hashes a key longer than the 64-byte block before using it, a path the 20-byte key
    // doesn't reach.
    QTest::newRow("hmac key longer than a block")
        << QByteArray(131, '\xaa') << QByteArray("Test Using Larger Than Block-Size Key - Hash Key First")
        << QByteArray("60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
}

void tst_VORNUdpFragments::digests()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, digest);
    const QByteArray got = key.isNull() ? VORNNetworkLimits::sha256(data) : VORNNetworkLimits::hmacSha256(key, data);
    QCOMPARE(got.toHex(), digest);
}

void tst_VORNUdpFragments::datagramSizes_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<QList<int>>("sizes");
    // 1142 bytes make a full chunk of 1141 and one of 1, and 1 + 59 = 60.
    QTest::newRow("one byte over a chunk") << 1142 << QList<int>{1200, 60};
    // Two full chunks carry 2282 bytes, leaving 718 for the last.
    QTest::newRow("3000") << 3000 << QList<int>{1200, 1200, 718 + 59};
    // An exact multiple of 1141 must not add an empty third datagram.
    QTest::newRow("two whole chunks") << 2282 << QList<int>{1200, 1200};
}

void tst_VORNUdpFragments::datagramSizes()
{
    QFETCH(int, total);
    QFETCH(QList<int>, sizes);
    const QList<QByteArray> datagrams = VornUdpFragments::split(message(total), key(), 99);
    QList<int> got;
    for (const QByteArray& datagram : datagrams)
        got << datagram.size();
    QCOMPARE(got, sizes);
}

void tst_VORNUdpFragments::headerLayout()
{
    const QList<QByteArray> datagrams = VornUdpFragments::split(message(3000), key(), 0x0102030405060708ULL);
    QCOMPARE(datagrams.size(), 3);
    const QByteArray last = datagrams.at(2);
    // Big-endian fields in order: four magic bytes, version 1, the 8-byte id, index 2, count 3,
    // total 0xbb8 = 3000 and chunk length 0x2ce = 718.
    QCOMPARE(last.left(27).toHex(' '), QByteArray("56 4e 55 46 01 01 02 03 04 05 06 07 08 00 00 00 02 "
                                                  "00 00 00 03 00 00 0b b8 02 ce"));
    // Bytes 27 to 58 hold the MAC and the chunk starts at 59. The MAC input is everything except
    // the MAC itself.
    QCOMPARE(last.mid(27, 32), VORNNetworkLimits::hmacSha256(key(), last.left(27) + last.mid(59)));
    QCOMPARE(last.mid(59), message(3000).mid(2282));
    // The id at bytes 5 to 12 ties the fragments of one message together, so it has to be the same
    // in each.
    for (const QByteArray& datagram : datagrams)
        QCOMPARE(datagram.mid(5, 8), datagrams.first().mid(5, 8));
}

void tst_VORNUdpFragments::anyOrderCompletesOnce_data()
{
    QTest::addColumn<QList<int>>("order");
    QTest::newRow("in order") << QList<int>{0, 1, 2};
    QTest::newRow("reversed") << QList<int>{2, 1, 0};
    QTest::newRow("middle last") << QList<int>{0, 2, 1};
}

void tst_VORNUdpFragments::anyOrderCompletesOnce()
{
    QFETCH(QList<int>, order);
    const QByteArray whole = message(3000);
    const QList<QByteArray> datagrams = VornUdpFragments::split(whole, key(), 5);
    Receiver receiver;
    QList<int> offers;
    QByteArray out;
    for (int index : order)
        offers << int(receiver.offer(datagrams.at(index), &out));
    QCOMPARE(offers, (QList<int>{int(VornUdpFragments::Offer::Consumed), int(VornUdpFragments::Offer::Consumed),
                                 int(VornUdpFragments::Offer::Completed)}));
    QCOMPARE(out, whole);
    // Completion must also release the assembly and its byte count, or finished messages would go
    // on using up the limits.
    QCOMPARE(receiver.fragments.assemblies(), 0);
    QCOMPARE(receiver.fragments.bytesPending(), quint64(0));
    QVERIFY(receiver.reports.isEmpty());
}

void tst_VORNUdpFragments::repeatedFragment()
{
    const QList<QByteArray> datagrams = VornUdpFragments::split(message(3000), key(), 5);
    Receiver receiver;
    receiver.offer(datagrams.at(0));
    // An identical repeat is harmless: no second assembly and no report.
    receiver.offer(datagrams.at(0));
    QCOMPARE(receiver.fragments.assemblies(), 1);
    QVERIFY(receiver.reports.isEmpty());

    // Same id, index and key but a different first byte, so the MAC is valid and the clash is
    // found against the stored chunk. The whole assembly goes, since nothing tells which version
    // is right.
    const QList<QByteArray> other = VornUdpFragments::split(message(3000).replace(0, 1, "X"), key(), 5);
    receiver.offer(other.at(0));
    QCOMPARE(receiver.fragments.assemblies(), 0);
    QCOMPARE(receiver.fragments.bytesPending(), quint64(0));
    QCOMPARE(receiver.reports, QStringList{QStringLiteral("конфликт повторного UDP-фрагмента")});
}

void tst_VORNUdpFragments::refused_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<int>("offer");
    QTest::addColumn<QString>("report");
    const int notFragment = int(VornUdpFragments::Offer::NotFragment);
    const int consumed = int(VornUdpFragments::Offer::Consumed);
    QTest::newRow("three bytes") << QByteArray("VNU") << notFragment << QString();
    // Without the magic the datagram is left to the caller as an ordinary one, with no report.
    QTest::newRow("no magic") << message(1300) << notFragment << QString();
    QTest::newRow("magic alone") << QByteArray("VNUF") << consumed << QStringLiteral("повреждена UDP-датаграмма фрагмента");
    // Once the magic matches, the datagram is consumed even if it was never meant as a fragment.
    QTest::newRow("a raw message that starts with the magic")
        << QByteArray("VNUF") + message(600) << consumed << QStringLiteral("повреждена UDP-датаграмма фрагмента");
    // 1142 bytes need two chunks, so the count must agree with the total.
    QTest::newRow("count 1 for 1142 bytes")
        << forged(0, 1, 1142, message(1141)) << consumed << QStringLiteral("повреждена UDP-датаграмма фрагмента");
    QTest::newRow("index beyond count")
        << forged(2, 2, 1142, message(1)) << consumed << QStringLiteral("повреждена UDP-датаграмма фрагмента");
    // 10001 bytes do need 9 chunks, so only the limit of 10000 set in refused() is broken.
    QTest::newRow("total over the limit")
        << forged(0, 9, 10001, message(1141)) << consumed << QStringLiteral("повреждена UDP-датаграмма фрагмента");
    QTest::newRow("datagram longer than its chunk")
        << forged(0, 2, 1142, message(1141)) + "x" << consumed << QStringLiteral("повреждена UDP-датаграмма фрагмента");
    // Every chunk but the last must be full, here 1141 bytes. The header's length field matches
    // the 1000 sent, so this gets the size report rather than the damage one.
    QTest::newRow("short middle chunk")
        << forged(0, 2, 1142, message(1000)) << consumed << QStringLiteral("неверный размер UDP-фрагмента");
    // The last chunk must be exactly the remainder, 1142 - 1141 = 1 byte, and 2 are sent.
    QTest::newRow("last chunk of the wrong length")
        << forged(1, 2, 1142, message(2)) << consumed << QStringLiteral("неверный размер UDP-фрагмента");
}

void tst_VORNUdpFragments::refused()
{
    QFETCH(QByteArray, datagram);
    QFETCH(int, offer);
    QFETCH(QString, report);
    Receiver receiver;
    receiver.fragments.setMaxTotal(10000);
    // Filled beforehand to show that offer clears it to null when no message completes.
    QByteArray out("left over");
    QCOMPARE(int(receiver.offer(datagram, &out)), offer);
    QVERIFY(out.isNull());
    QCOMPARE(receiver.reports, report.isEmpty() ? QStringList() : QStringList{report});
    QCOMPARE(receiver.fragments.assemblies(), 0);
}

void tst_VORNUdpFragments::forgedFragmentDropped()
{
    const QByteArray whole = message(3000);
    const QList<QByteArray> datagrams = VornUdpFragments::split(whole, key(), 5);
    Receiver receiver;
    receiver.offer(datagrams.at(0));
    receiver.offer(datagrams.at(1));

    QByteArray altered = datagrams.at(2);
    // Byte 100 lies in the chunk, which starts at 59, so the header still reads correctly and only
    // the MAC can reveal the change.
    altered[100] = char(altered.at(100) ^ 1);
    QByteArray out;
    QCOMPARE(receiver.offer(altered, &out), VornUdpFragments::Offer::Consumed);
    const QList<QByteArray> otherPassword = VornUdpFragments::split(whole, key(QStringLiteral("secret")), 5);
    QCOMPARE(receiver.offer(otherPassword.at(2), &out), VornUdpFragments::Offer::Consumed);
    QCOMPARE(receiver.reports, (QStringList{kMacError, kMacError}));

    // The rejected datagrams must leave the assembly as it was, so the genuine last fragment still
    // completes it.
    QCOMPARE(receiver.offer(datagrams.at(2), &out), VornUdpFragments::Offer::Completed);
    QCOMPARE(out, whole);
}

void tst_VORNUdpFragments::sendersApart()
{
    const QList<QByteArray> datagrams = VornUdpFragments::split(message(2000), key(), 5);
    Receiver receiver;
    receiver.offer(datagrams.at(0), nullptr, kSender, kPort);
    QByteArray out;
    // Same id from another port opens its own assembly. Were senders merged, this fragment would
    // complete the first one's message.
    QCOMPARE(receiver.offer(datagrams.at(1), &out, kSender, kPort + 1), VornUdpFragments::Offer::Consumed);
    QCOMPARE(receiver.fragments.assemblies(), 2);
    QCOMPARE(receiver.offer(datagrams.at(1), &out, kSender, kPort), VornUdpFragments::Offer::Completed);
    QCOMPARE(out, message(2000));
}

void tst_VORNUdpFragments::forgedTotalHoldsOnlyItsBytes()
{
    Receiver receiver;
    // 58816 chunks of 1141 is the right count for 67108864 bytes, so the header is accepted. Only
    // the 1141 bytes received are counted, not the claimed total.
    receiver.offer(forged(0, 58816, 67108864, message(1141), 1), nullptr, kSender, kPort + 1);
    QCOMPARE(receiver.fragments.bytesPending(), quint64(1141));

    const QByteArray whole = message(3000);
    QByteArray out;
    // Another sender's message still completes without a limit report, as the large claim reserved
    // no room.
    for (const QByteArray& datagram : VornUdpFragments::split(whole, key(), 2))
        receiver.offer(datagram, &out);
    QCOMPARE(out, whole);
    QVERIFY(receiver.reports.isEmpty());
}

// With a largest message of 10000 bytes one sender holds at most 10000 of
// incomplete messages, all senders together 20000; room is made by
// dropping the assembly that has waited longest. Each start is the first
// seven chunks (7987 bytes) of its own 10000-byte message from a port.
void tst_VORNUdpFragments::memoryLimit_data()
{
    QTest::addColumn<QList<int>>("startPorts");
    QTest::addColumn<QList<int>>("heldByPort");
    // The second message's second chunk would bring port 1 to 7987 + 2282 = 10269, over 10000, so
    // its first message goes. Port 2 is untouched.
    QTest::newRow("one sender over its share drops its own stalest") << QList<int>{1, 1, 2}
                                                                    << QList<int>{7987, 7987, 0};
    // Each port is within its own 10000, but the third one's fourth chunk would make 15974 + 4564
    // = 20538 in all, over 20000. Port 1 has waited longest.
    QTest::newRow("all over the whole drop the stalest of all") << QList<int>{1, 2, 3}
                                                               << QList<int>{0, 7987, 7987};
    QTest::newRow("within both bounds nothing goes") << QList<int>{1, 2} << QList<int>{7987, 7987, 0};
}

void tst_VORNUdpFragments::memoryLimit()
{
    QFETCH(QList<int>, startPorts);
    QFETCH(QList<int>, heldByPort);
    Receiver receiver;
    receiver.fragments.setMaxTotal(10000);
    for (int start = 0; start < startPorts.size(); ++start) {
        // The loop index serves as id, so two messages from one port stay separate, and as clock
        // offset, so earlier starts are staler.
        const QList<QByteArray> datagrams = VornUdpFragments::split(message(10000), key(), quint64(start));
        for (int i = 0; i < 7; ++i)
            receiver.offer(datagrams.at(i), nullptr, kSender, kPort + quint16(startPorts.at(start)), kNow + start);
    }
    QList<int> held;
    for (int port = 1; port <= 3; ++port)
        held << int(receiver.fragments.bytesPending(kSender, kPort + quint16(port)));
    QCOMPARE(held, heldByPort);
    // The overall count must equal the sum over senders, so a dropped assembly has to be taken off
    // both.
    QCOMPARE(receiver.fragments.bytesPending(), quint64(std::accumulate(held.begin(), held.end(), 0)));
}

void tst_VORNUdpFragments::assemblyCountLimit()
{
    Receiver receiver;
    // 1200 bytes split into chunks of 1141 and 59. Offering only the first leaves each assembly
    // open, one tick newer than the one before.
    for (quint64 id = 0; id < VornUdpFragments::kMaxAssemblies; ++id)
        receiver.offer(VornUdpFragments::split(message(1200), key(), id).first(), nullptr, kSender, kPort,
                       kNow + qint64(id));
    QCOMPARE(receiver.fragments.assemblies(), VornUdpFragments::kMaxAssemblies);
    QVERIFY(receiver.reports.isEmpty());

    // The id must lie beyond those used in the loop, or this would repeat a fragment of an open
    // assembly instead of starting a new one.
    const QList<QByteArray> genuine = VornUdpFragments::split(message(1200), key(), 5000);
    receiver.offer(genuine.first(), nullptr, kSender, kPort, kNow + 2000);
    QCOMPARE(receiver.reports, QStringList{QStringLiteral("превышен лимит памяти сборки UDP-фрагментов")});
    QCOMPARE(receiver.fragments.assemblies(), VornUdpFragments::kMaxAssemblies);
    QByteArray out;
    QCOMPARE(receiver.offer(genuine.last(), &out, kSender, kPort, kNow + 2001), VornUdpFragments::Offer::Completed);
    QCOMPARE(out, message(1200));
    // The stalest, id 0, made the room.
    QCOMPARE(receiver.offer(VornUdpFragments::split(message(1200), key(), 0).last(), &out, kSender, kPort,
                            kNow + 2002),
             VornUdpFragments::Offer::Consumed);
}

void tst_VORNUdpFragments::expiry_data()
{
    QTest::addColumn<int>("timeout");
    QTest::addColumn<qint64>("idle");
    QTest::addColumn<bool>("kept");
    // A timeout of 500 still keeps an assembly idle for 5000, so short timeouts are raised to that
    // floor. Longer ones, such as 20000, apply as given.
    QTest::newRow("default, at the limit") << 500 << qint64(5000) << true;
    QTest::newRow("default, past the limit") << 500 << qint64(5001) << false;
    QTest::newRow("long timeout") << 20000 << qint64(19999) << true;
    QTest::newRow("long timeout, past it") << 20000 << qint64(20001) << false;
}

void tst_VORNUdpFragments::expiry()
{
    QFETCH(int, timeout);
    QFETCH(qint64, idle);
    QFETCH(bool, kept);
    const QList<QByteArray> datagrams = VornUdpFragments::split(message(3000), key(), 5);
    Receiver receiver;
    // The first fragment is 3000 older than the second. Counted from it, the rows that are kept
    // would be past their limit, so the idle time must run from the latest fragment.
    receiver.offer(datagrams.at(0), nullptr, kSender, kPort, kNow - 3000);
    receiver.offer(datagrams.at(1), nullptr, kSender, kPort, kNow);
    receiver.fragments.expire(kNow + idle, timeout);
    QCOMPARE(receiver.fragments.assemblies(), kept ? 1 : 0);
    QCOMPARE(receiver.fragments.bytesPending(), kept ? quint64(2 * 1141) : quint64(0));
    // Expiry is silent, unlike an assembly dropped to make room.
    QVERIFY(receiver.reports.isEmpty());
}

void tst_VORNUdpFragments::emptyMessageInOneFragment()
{
    Receiver receiver;
    QByteArray out;
    // Zero bytes still take one fragment, so count 1 with total 0 is valid.
    QCOMPARE(receiver.offer(forged(0, 1, 0, QByteArray()), &out), VornUdpFragments::Offer::Completed);
    // An empty message comes out as empty but not null, since null is what offer leaves when
    // nothing has completed.
    QVERIFY(!out.isNull());
    QVERIFY(out.isEmpty());
    QCOMPARE(receiver.offer(forged(0, 1, 5, QByteArray("hello"), 8), &out), VornUdpFragments::Offer::Completed);
    QCOMPARE(out, QByteArray("hello"));
}

// Runs the slots without a GUI application. The .moc include after it is needed because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_VORNUdpFragments)
#include "tst_vornudpfragments.moc"
