/*
 * Feeds hand-built WebSocket frames to VornWebSocketFrameScan and checks how many bytes it lets
 * through, whether it met an unmasked frame, and how much payload of an unfinished message it has
 * counted. Each data row is one byte stream with its three expected results. The test replays
 * every row in several piece sizes, so the results must not depend on where the stream is cut.
 */
#include <QtTest>

#include "rawwebsocketpeer.h"
#include "vornwebsocketframescan.h"

// The frame headers of a client's stream, found as the bytes come in
// pieces of any size: unmasked frames stop the stream at their mask bit,
// and the payload of the message not yet whole is counted.
class tst_VORNWebSocketFrameScan : public QObject
{
    Q_OBJECT
private slots:
    void stream_data();
    void stream();
};

namespace {

// The header of a frame of `length` payload bytes; `first` is its first byte.
QByteArray header(int first, quint64 length, bool mask = true)
{
    // The low four bits are the opcode and the top bit marks the final fragment: 0x81 is a
    // complete text frame, 0x01 a text frame with more to follow.
    return RawWebSocketPeer::header(first & 0x0F, length, mask, first & 0x80);
}

QByteArray frame(int first, int length, bool mask = true)
{
    return header(first, quint64(length), mask) + QByteArray(length, 'p');
}

} // namespace

void tst_VORNWebSocketFrameScan::stream_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("passed");
    QTest::addColumn<bool>("unmasked");
    QTest::addColumn<quint64>("messageBytes");
    const QByteArray text = frame(0x81, 5);
    QTest::newRow("one whole text frame") << text << qint64(text.size()) << false << quint64(0);
    // A masked header takes 2 bytes plus a 4-byte mask key, so 6; a 16-bit length adds 2, so 8.
    QTest::newRow("empty frame, then a 16-bit length") << frame(0x82, 0) + frame(0x82, 300)
                                                       << qint64(6 + 8 + 300) << false << quint64(0);
    // The 64-bit length makes the header 2 + 8 + 4 = 14 bytes. Payload counts as it arrives,
    // before the frame is complete.
    QTest::newRow("64-bit length, half its payload")
        << header(0x82, 70000) + QByteArray(35000, 'p') << qint64(14 + 35000) << false << quint64(35000);
    // The ping between the fragments passes through as 6 + 4 = 10 bytes but adds nothing to the
    // 100 + 50 of the message.
    QTest::newRow("fragments count until the last")
        << frame(0x02, 100) + frame(0x89, 4) + frame(0x00, 50) << qint64(106 + 10 + 56) << false << quint64(150);
    QTest::newRow("the final fragment ends the message")
        << frame(0x02, 100) + frame(0x80, 50) << qint64(106 + 56) << false << quint64(0);
    QTest::newRow("a ping inside a message is not counted")
        << frame(0x01, 10) + frame(0x89, 20) << qint64(16 + 26) << false << quint64(10);
    QTest::newRow("unmasked after a good frame")
        << text + frame(0x81, 5, false) << qint64(text.size()) << true << quint64(0);
    QTest::newRow("unmasked first") << frame(0x82, 3, false) + text << qint64(0) << true << quint64(0);
    // The mask bit is in the second header byte, so the lone 0x81 is held back: 11 of 12 bytes
    // pass.
    QTest::newRow("a header's first byte waits for its mask bit") << text + QByteArray(1, char(0x81))
                                                                  << qint64(text.size()) << false << quint64(0);
}

void tst_VORNWebSocketFrameScan::stream()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, passed);
    QFETCH(bool, unmasked);
    QFETCH(quint64, messageBytes);
    for (int piece : {1, 3, 7, 1000, int(bytes.size())}) {
        VornWebSocketFrameScan scan;
        qint64 through = 0;
        // Feeding goes on after an unmasked frame, so later calls must add nothing to the sum.
        for (int at = 0; at < bytes.size(); at += piece)
            through += scan.feed(bytes.constData() + at, qMin(piece, bytes.size() - at));
        QCOMPARE(through, passed);
        QCOMPARE(scan.unmasked(), unmasked);
        QCOMPARE(scan.messageBytes(), messageBytes);
    }
}

QTEST_GUILESS_MAIN(tst_VORNWebSocketFrameScan)
#include "tst_vornwebsocketframescan.moc"
