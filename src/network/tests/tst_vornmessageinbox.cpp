/*
 * Checks the signals a VornMessageInbox gives to both of its sides. put() tells the writer when
 * the inbox has become full and when the taker must be woken, and take() tells the taker when
 * reading may go on. Nothing here needs threads or an event loop: each test fills the inbox first
 * and drains it afterwards.
 */
#include <QtTest>

#include "vornmessageinbox.h"

// The bound of a client's waiting messages: full is said once, by count or
// by bytes, and reading goes on once the taker has taken half.
class tst_VORNMessageInbox : public QObject
{
    Q_OBJECT
private slots:
    void fullOnceThenReadOnAtHalf_data();
    void fullOnceThenReadOnAtHalf();
    void wakesOnlyWhenEmpty();
};

namespace {

VornStreamDecoder::Event message(qint64 bytes)
{
    VornStreamDecoder::Event event;
    // The text is always one letter; the size is merely stated in bytes, so rows with huge
    // messages need no such memory.
    event.value = QStringLiteral("m");
    event.bytes = bytes;
    return event;
}

} // namespace

void tst_VORNMessageInbox::fullOnceThenReadOnAtHalf_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<int>("fullAt");
    QTest::addColumn<int>("leftAtReadOn");
    QTest::newRow("small messages: by count")
        << qint64(40) << VornMessageInbox::kMaxMessages << VornMessageInbox::kMaxMessages / 2;
    // Eight messages reach the limit, and reading goes on with four left. With ten more put in,
    // that is take number 14 of 18.
    QTest::newRow("1 MiB messages: by bytes") << qint64(1024 * 1024) << 8 << 4;
    QTest::newRow("one message above the bytes") << VornMessageInbox::kMaxBytes * 2 << 1 << 0;
}

void tst_VORNMessageInbox::fullOnceThenReadOnAtHalf()
{
    QFETCH(qint64, bytes);
    QFETCH(int, fullAt);
    QFETCH(int, leftAtReadOn);
    VornMessageInbox inbox;
    int fullAfter = 0;
    // Ten messages follow the one that fills the inbox. They must neither report full again nor
    // get lost, as the count taken below shows.
    for (int i = 1; i <= fullAt + 10; ++i) {
        if (inbox.put(message(bytes)).full) {
            // Still 0 unless an earlier put already said full.
            QCOMPARE(fullAfter, 0);
            fullAfter = i;
        }
    }
    QCOMPARE(fullAfter, fullAt);
    VornStreamDecoder::Event event;
    int taken = 0;
    int readOnAt = 0;
    for (VornMessageInbox::Take take; (take = inbox.take(&event)) != VornMessageInbox::Take::Nothing;) {
        ++taken;
        if (take == VornMessageInbox::Take::TakenReadOn) {
            QCOMPARE(readOnAt, 0);
            readOnAt = taken;
        }
    }
    QCOMPARE(taken, fullAt + 10);
    QCOMPARE(readOnAt, fullAt + 10 - leftAtReadOn);
}

void tst_VORNMessageInbox::wakesOnlyWhenEmpty()
{
    VornMessageInbox inbox;
    QVERIFY(inbox.put(message(10)).wake);
    QVERIFY(!inbox.put(message(10)).wake);
    VornStreamDecoder::Event event;
    QCOMPARE(inbox.take(&event), VornMessageInbox::Take::Taken);
    QCOMPARE(inbox.take(&event), VornMessageInbox::Take::Taken);
    QCOMPARE(inbox.take(&event), VornMessageInbox::Take::Nothing);
    // After a drain down to Nothing, the next message has to wake the taker again.
    QVERIFY(inbox.put(message(10)).wake);
}

QTEST_APPLESS_MAIN(tst_VORNMessageInbox)
#include "tst_vornmessageinbox.moc"
