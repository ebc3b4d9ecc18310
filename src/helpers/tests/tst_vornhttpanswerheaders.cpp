/*
 * Checks the two forms in which answer headers are kept: one text with a "Name: value" line per
 * header, and a map for scripts with shortened names and numbers as numbers. Both start from
 * fromPairs(), which takes the pairs and the status and decides which lines to leave out or add.
 * It is a plain conversion, so the tests need no network and no running post.
 */
#include <QtTest>

#include "vornhttpanswerheaders.h"

using Pairs = QList<QPair<QByteArray, QByteArray>>;

// The headers of an answer as the requester keeps them, from the pairs the
// network layer hands over.
class tst_VornHttpAnswerHeaders : public QObject
{
    Q_OBJECT
private slots:
    void text_data();
    void text();
    void scriptMap();
};

// Lets QTest carry the pairs in a data column, and must stand before the first use there. The
// alias is needed since the macro can't take a type with a comma in it.
Q_DECLARE_METATYPE(Pairs)

void tst_VornHttpAnswerHeaders::text_data()
{
    QTest::addColumn<Pairs>("pairs");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("plain") << Pairs{{"A", "1"}, {"B", "2"}} << 200 << QByteArray("A: 1\r\nB: 2\r\n");
    // A status other than 200 gets a line of its own behind the first header; with 200, as above,
    // none is added.
    QTest::newRow("status after the first") << Pairs{{"A", "1"}, {"B", "2"}} << 404
                                            << QByteArray("A: 1\r\nStatus: 404\r\nB: 2\r\n");
    // Name and value are compared without regard to case, and other codings, as in the next row,
    // stay.
    QTest::newRow("chunked transfer left out") << Pairs{{"A", "1"}, {"transfer-encoding", "Chunked"}} << 200
                                               << QByteArray("A: 1\r\n");
    QTest::newRow("other transfer kept") << Pairs{{"Transfer-Encoding", "gzip"}} << 200
                                         << QByteArray("Transfer-Encoding: gzip\r\n");
    QTest::newRow("first left out, no status") << Pairs{{"Transfer-Encoding", "chunked"}, {"A", "1"}} << 500
                                               << QByteArray("A: 1\r\n");
    QTest::newRow("no headers") << Pairs{} << 0 << QByteArray();
}

void tst_VornHttpAnswerHeaders::text()
{
    QFETCH(Pairs, pairs);
    QFETCH(int, status);
    QFETCH(QByteArray, text);
    QCOMPARE(VornHttpAnswerHeaders::fromPairs(pairs, status).text, text);
}

void tst_VornHttpAnswerHeaders::scriptMap()
{
    // The names lose their hyphens, and of the two X-Name values the last one wins.
    const VornHttpAnswerHeaders headers = VornHttpAnswerHeaders::fromPairs(
        {{"Content-Length", "1234"}, {"X-Name", "a-b"}, {"X-Name", "last"}, {"X-Ratio", "0.5"}, {"X-Half", "12abc"}}, 301);
    const QVariantMap map = headers.scriptMap();
    QCOMPARE(map.keys(), (QStringList{"ContentLength", "Status", "XHalf", "XName", "XRatio"}));
    // A value that is a number as a whole becomes a float; "12abc" only begins like one and stays
    // text.
    QCOMPARE(map.value(QStringLiteral("ContentLength")).userType(), int(QMetaType::Float));
    QCOMPARE(map.value(QStringLiteral("ContentLength")).toInt(), 1234);
    QCOMPARE(map.value(QStringLiteral("Status")).toInt(), 301);
    QCOMPARE(map.value(QStringLiteral("XName")).toString(), QStringLiteral("last"));
    QCOMPARE(map.value(QStringLiteral("XRatio")).toDouble(), 0.5);
    QCOMPARE(map.value(QStringLiteral("XHalf")).toString(), QStringLiteral("12abc"));
}

QTEST_GUILESS_MAIN(tst_VornHttpAnswerHeaders)
#include "tst_vornhttpanswerheaders.moc"
