/*
 * Feeds fixed streams to a VornRawLineCutter in every piece size and compares what comes out.
 * cutAll() plays the socket reader: it appends a piece, cuts until the cutter waits for more, and
 * records how much stays in the buffer. The cutter keeps its state between calls, so one instance
 * has to serve a whole stream.
 */
#include <QtTest>

#include "vornrawlinecutter.h"

// The lines of the stop rules cut from a raw stream fed in pieces of every
// size, as a socket may hand them over: the same lines and refusals each
// time, and never more held than the bound allows.
class tst_VORNRawLineCutter : public QObject
{
    Q_OBJECT
private slots:
    void cut_data();
    void cut();
};

namespace {

constexpr quint32 kMaxFrameSize = 16;

// The lines cut from stream fed `piece` bytes at a time; "!" for a refusal.
QList<QByteArray> cutAll(const QByteArray& stream, const QByteArray& word, int piece, int* mostHeld)
{
    VornRawLineCutter cutter;
    QList<QByteArray> lines;
    QByteArray buffer;
    for (int at = 0; at < stream.size(); at += piece) {
        buffer += stream.mid(at, piece);
        while (true) {
            const VornRawLineCutter::Cut cut = word.isEmpty()
                ? cutter.byStopChar(&buffer, '\n', kMaxFrameSize)
                : cutter.byStopWord(&buffer, word, kMaxFrameSize);
            // Several lines may end within one piece, so cutting goes on until the cutter asks for
            // more data.
            if (cut.outcome == VornRawLineCutter::Outcome::Waiting)
                break;
            lines << (cut.outcome == VornRawLineCutter::Outcome::Line ? buffer.left(cut.length) : QByteArray("!"));
            // The caller removes the bytes, for a refusal as well as for a line; the cutter only
            // reports the length.
            buffer.remove(0, cut.length);
        }
        *mostHeld = qMax(*mostHeld, buffer.size());
    }
    return lines;
}

} // namespace

void tst_VORNRawLineCutter::cut_data()
{
    QTest::addColumn<QByteArray>("word");
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QList<QByteArray>>("lines");
    const QByteArray longLine(40, 'x');
    // "rest" has no stop byte and stays in the buffer, so it is not among the lines.
    QTest::newRow("stop byte") << QByteArray() << QByteArray("partial\nnext\nrest")
                               << QList<QByteArray>{"partial\n", "next\n"};
    // Fifteen letters and the stop byte make exactly 16 bytes, which is still allowed.
    QTest::newRow("stop byte, line at the bound") << QByteArray() << QByteArray(15, 'y') + "\nok\n"
                                                  << QList<QByteArray>{QByteArray(15, 'y') + "\n", "ok\n"};
    // The last 40 bytes have no end at all and are refused all the same, as soon as they exceed
    // the bound.
    QTest::newRow("stop byte, over-long line") << QByteArray() << longLine + "\nok\n" + longLine
                                               << QList<QByteArray>{"!", "ok\n", "!"};
    // A line end without the word does not cut; the cut comes at the end of the line that holds
    // the word.
    QTest::newRow("stop word") << QByteArray("END") << QByteArray("a\nb END\nc\n")
                               << QList<QByteArray>{"a\nb END\n"};
    // Both long lines count as one refusal, which lasts until the line with the word has ended.
    QTest::newRow("stop word, over-long line") << QByteArray("ok") << longLine + "\n" + longLine + " ok\nok\n"
                                               << QList<QByteArray>{"!", "ok\n"};
    QTest::newRow("stop word with its line end, over-long line")
        << QByteArray("\r\n") << longLine + "\r\nok\r\n" << QList<QByteArray>{"!", "ok\r\n"};
}

void tst_VORNRawLineCutter::cut()
{
    QFETCH(QByteArray, word);
    QFETCH(QByteArray, stream);
    QFETCH(QList<QByteArray>, lines);
    // The sizes run from single bytes, which split every stop word, up to the whole stream at
    // once.
    for (int piece = 1; piece <= stream.size(); ++piece) {
        int mostHeld = 0;
        QCOMPARE(cutAll(stream, word, piece, &mostHeld), lines);
        QVERIFY2(mostHeld <= int(kMaxFrameSize), qPrintable(QString::number(piece)));
    }
}

QTEST_GUILESS_MAIN(tst_VORNRawLineCutter)
#include "tst_vornrawlinecutter.moc"
