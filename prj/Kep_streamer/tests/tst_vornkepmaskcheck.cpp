/*
 * Checks how many bytes of a client's WebSocket stream may pass, how much payload is still to
 * come, and whether an unmasked header stopped the stream. The table tests single calls, including
 * ones that start inside a payload. The split test feeds one stream in two pieces, carrying the
 * open payload length from the first call to the second, and expects the same result for every
 * cut.
 */
#include <QtTest>

#include "vornkepmaskcheck.h"

namespace {

// A client frame with the given payload: FIN and text, masked or not, its
// length in 7, 16 or 64 bits as its size asks.
QByteArray frame(const QByteArray& payload, bool masked = true)
{
    // 0x80 is the FIN bit and 1 the opcode for text.
    QByteArray bytes(1, char(0x81));
    const char mask = masked ? char(0x80) : char(0);
    const int size = payload.size();
    // Lengths up to 125 fit in the second byte; 126 there announces 16 bits and 127 announces 64,
    // high byte first. A payload of 300 bytes is thus written as 126, 0x01, 0x2C.
    if (size < 126) {
        bytes += char(mask | size);
    } else if (size < 65536) {
        bytes += char(mask | 126);
        bytes += char(size >> 8);
        bytes += char(size & 0xFF);
    } else {
        bytes += char(mask | 127);
        for (int shift = 56; shift >= 0; shift -= 8)
            bytes += char(quint64(size) >> shift & 0xFF);
    }
    if (masked)
        bytes += QByteArray("\x01\x02\x03\x04", 4);
    // The payload is not XORed with the key; the check is tested on headers and byte counts, which
    // do not depend on it.
    return bytes + payload;
}

// The check run over a stream that arrives in two pieces, as a socket's
// buffer holds it: what did not pass waits for the next piece.
VornKepMaskCheck::Step inTwoPieces(const QByteArray& stream, int cut)
{
    quint64 payloadLeft = 0;
    qint64 passed = 0;
    // The second piece is the whole stream, read from the passed offset on. If a 9-byte frame is
    // cut at 3, nothing passes at first and its header is seen again from byte 0.
    for (const QByteArray& held : {stream.left(cut), stream}) {
        const VornKepMaskCheck::Step step =
            VornKepMaskCheck::check(held.constData() + passed, held.size() - passed, payloadLeft);
        passed += step.passable;
        payloadLeft = step.payloadLeft;
        if (step.unmasked)
            return {passed, 0, true};
    }
    return {passed, payloadLeft, false};
}

} // namespace

class tst_VornKepMaskCheck : public QObject
{
    Q_OBJECT
private slots:
    void checks_data();
    void checks();
    void splitAtEveryByte();
};

void tst_VornKepMaskCheck::checks_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<quint64>("payloadLeftBefore");
    QTest::addColumn<int>("passable");
    QTest::addColumn<quint64>("payloadLeft");
    QTest::addColumn<bool>("unmasked");
    const QByteArray buf = frame("buf");
    const QByteArray wide = frame(QByteArray(300, 'x'));
    const QByteArray huge = frame(QByteArray(70000, 'x'));
    QTest::newRow("nothing") << QByteArray() << quint64(0) << 0 << quint64(0) << false;
    QTest::newRow("a masked frame") << buf << quint64(0) << buf.size() << quint64(0) << false;
    QTest::newRow("its first byte") << buf.left(1) << quint64(0) << 0 << quint64(0) << false;
    // The header is 2 bytes and a 4-byte key, so at 5 bytes it is incomplete and must wait as a
    // whole.
    QTest::newRow("all but its key") << buf.left(5) << quint64(0) << 0 << quint64(0) << false;
    // Six header bytes and one of three payload bytes pass, which leaves 2.
    QTest::newRow("header and part of it") << buf.left(7) << quint64(0) << 7 << quint64(2) << false;
    QTest::newRow("16-bit length") << wide << quint64(0) << wide.size() << quint64(0) << false;
    // 2 bytes, 8 of length and 4 of key make 14; a complete header passes without any of its
    // payload.
    QTest::newRow("64-bit length, header only") << huge.left(14) << quint64(0) << 14 << quint64(70000) << false;
    QTest::newRow("unmasked") << frame("csv", false) << quint64(0) << 0 << quint64(0) << true;
    QTest::newRow("masked, then unmasked") << buf + frame("csv", false) << quint64(0) << buf.size() << quint64(0)
                                           << true;
    QTest::newRow("within a payload") << QByteArray("xy") + buf << quint64(2) << 2 + buf.size() << quint64(0)
                                      << false;
    // The mask bit of the payload's bytes is no header's.
    QTest::newRow("payload without mask bits") << QByteArray(10, '\x01') << quint64(20) << 10 << quint64(10)
                                               << false;
}

void tst_VornKepMaskCheck::checks()
{
    QFETCH(QByteArray, bytes);
    QFETCH(quint64, payloadLeftBefore);
    QFETCH(int, passable);
    QFETCH(quint64, payloadLeft);
    QFETCH(bool, unmasked);
    const VornKepMaskCheck::Step step = VornKepMaskCheck::check(bytes.constData(), bytes.size(), payloadLeftBefore);
    QCOMPARE(step.passable, qint64(passable));
    QCOMPARE(step.payloadLeft, payloadLeft);
    QCOMPARE(step.unmasked, unmasked);
}

void tst_VornKepMaskCheck::splitAtEveryByte()
{
    // The masked frames take 13, 208 and 9 bytes, so passing must stop at 230, and the masked
    // frame after the unmasked one must not pass either.
    const QByteArray stream =
        frame("ims 100") + frame(QByteArray(200, 'y')) + frame("buf") + frame("csv", false) + frame("late");
    const VornKepMaskCheck::Step whole = inTwoPieces(stream, stream.size());
    QVERIFY(whole.unmasked);
    QCOMPARE(whole.passable, qint64(stream.indexOf(frame("csv", false))));
    // Both ends are included: cut 0 starts with an empty piece, and the last cut hands over the
    // same full stream twice unless the first call already stopped.
    for (int cut = 0; cut <= stream.size(); ++cut) {
        const VornKepMaskCheck::Step split = inTwoPieces(stream, cut);
        QCOMPARE(split.passable, whole.passable);
        QVERIFY(split.unmasked);
    }
}

QTEST_GUILESS_MAIN(tst_VornKepMaskCheck)
#include "tst_vornkepmaskcheck.moc"
