/*
 * Each data row gives an end mark, a flag that extends the skip to the end of the mark's line, the
 * pieces to feed and the bytes that must remain. The test adds the pieces to one buffer and calls
 * skip after each, so a mark split between pieces must be found from the tail the call before
 * left. An empty rest stands for a skip that has not ended.
 */
#include <QtTest>

#include "vornrawoverflow.h"

// The skip of an overlong raw message's rest, fed as the socket hands
// bytes over: where it ends and what it keeps meanwhile.
class tst_VORNRawOverflow : public QObject
{
    Q_OBJECT
private slots:
    void skip_data();
    void skip();
};

void tst_VORNRawOverflow::skip_data()
{
    QTest::addColumn<QByteArray>("mark");
    QTest::addColumn<bool>("lineEnd");
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<QByteArray>("rest");
    QTest::newRow("stop byte") << QByteArray("\n") << false << QList<QByteArray> {"xxx", "x\nnext"}
                               << QByteArray("next");
    QTest::newRow("word across pieces") << QByteArray("END") << false << QList<QByteArray> {"xxE", "N", "Dnext"}
                                        << QByteArray("next");
    // The mark is complete at "ND", yet the skip runs on to the newline in the third piece. The
    // second END lies past it and must stay.
    QTest::newRow("word, then its line") << QByteArray("END") << true
                                         << QList<QByteArray> {"rest E", "ND more", "\nlast END\n"}
                                         << QByteArray("last END\n");
    QTest::newRow("no end yet") << QByteArray("END") << true << QList<QByteArray> {"xxxxEN"} << QByteArray();
}

void tst_VORNRawOverflow::skip()
{
    QFETCH(QByteArray, mark);
    QFETCH(bool, lineEnd);
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QByteArray, rest);
    VornRawOverflow overflow;
    overflow.start(mark, lineEnd);
    QByteArray buffer;
    bool more = true;
    for (const QByteArray& piece : pieces) {
        buffer += piece;
        more = overflow.skip(&buffer);
        // While the skip goes on, no more than an incomplete mark may be kept: two bytes for END,
        // none for a single stop byte.
        if (more)
            QVERIFY(buffer.size() < mark.size());
    }
    QCOMPARE(more, rest.isEmpty());
    QCOMPARE(overflow.active(), more);
    if (!more)
        QCOMPARE(buffer, rest);
}

QTEST_GUILESS_MAIN(tst_VORNRawOverflow)
#include "tst_vornrawoverflow.moc"
