/*
 * Checks the bracket scan against a table of texts, limits and expected depths. Each row runs
 * twice, as bytes and as UTF-16 units, and both runs must give the same depth.
 */
#include <QtTest>

#include <string>

#include "vornjsonnesting.h"

// The bracket scan of JSON texts, in both the units it reads.
class tst_VornJsonNesting : public QObject
{
    Q_OBJECT
private slots:
    void depth_data();
    void depth();
};

void tst_VornJsonNesting::depth_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("depth");

    QTest::newRow("scalar") << QByteArray("12") << 8 << 0;
    QTest::newRow("empty text") << QByteArray() << 8 << 0;
    QTest::newRow("object in array") << QByteArray("[1, {\"a\": [2]}]") << 8 << 3;
    QTest::newRow("siblings do not add up") << QByteArray("[[1], [2], {\"b\": 3}]") << 8 << 2;
    QTest::newRow("brackets inside a text") << QByteArray("[\"[[{{\"]") << 8 << 1;
    // The escaped quote keeps the text open over three brackets, which leaves the outer array and
    // the empty one: 2.
    QTest::newRow("escaped quote inside a text") << QByteArray("[\"a\\\"[[[\", []]") << 8 << 2;
    // The backslash is itself escaped, so the next quote ends the text and the arrays after it
    // count: 1 + 2 = 3.
    QTest::newRow("escaped backslash ends the text") << QByteArray("[\"a\\\\\", [[]]]") << 8 << 3;
    // Closings with nothing open must not lower the level below zero, or the two openings would
    // not reach 2.
    QTest::newRow("closing beyond the opening") << QByteArray("]]][[") << 8 << 2;
    QTest::newRow("unclosed text") << QByteArray("[\"[[[[") << 8 << 1;
    QTest::newRow("at the limit") << QByteArray("[[[[]]]]") << 4 << 4;
    QTest::newRow("past the limit") << QByteArray("[[[[[]]]]]") << 4 << 5;
    QTest::newRow("far past the limit ends at limit + 1") << QByteArray(100000, '[') << 4 << 5;
}

void tst_VornJsonNesting::depth()
{
    QFETCH(QByteArray, json);
    QFETCH(int, limit);
    QFETCH(int, depth);
    QCOMPARE(VornJsonNesting::depth(json.constData(), std::size_t(json.size()), limit), depth);
    // Widens byte by byte, which is right only while the rows stay ASCII.
    const std::u16string units(json.cbegin(), json.cend());
    QCOMPARE(VornJsonNesting::depth(units.data(), units.size(), limit), depth);
}

QTEST_GUILESS_MAIN(tst_VornJsonNesting)
#include "tst_vornjsonnesting.moc"
