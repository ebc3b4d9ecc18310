/*
 * Checks the limit on log texts at the edges where it could go wrong. Each data row pairs an input
 * with the exact shown text, and one test function runs them all through the cut, then checks that
 * what precedes the mark still survives a trip through UTF-8. Two further tests hold the promises
 * behind it: a text that fits keeps sharing its data with the input, and the computed UTF-8 size
 * agrees with Qt's own conversion.
 */
#include <QtTest>

#include "vornlogcut.h"

// The bound of a log text: where the cut falls among characters of one to
// four bytes, what the mark says, and that a text within it is not copied.
class tst_VornLogCut : public QObject
{
    Q_OBJECT
private slots:
    void bounded_data();
    void bounded();
    void textWithinTheBoundNotCopied();
    void utf8SizeAsQtWritesIt_data();
    void utf8SizeAsQtWritesIt();
};

namespace {

const QString kEuro = QStringLiteral("€");             // three bytes
const QString kSmile = QString::fromUtf8("\xF0\x9F\x98\x80"); // four bytes, a surrogate pair

QString repeated(const QString& piece, int times)
{
    return piece.repeated(times);
}

// The number counts the UTF-8 bytes left out, not characters and not the bytes kept.
QString mark(qint64 bytes)
{
    return QStringLiteral("… (обрезано байт: %1)").arg(bytes);
}

} // namespace

void tst_VornLogCut::bounded_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("trimmed");
    QTest::addColumn<QString>("expected");

    const int bound = VornLogCut::kMaxBytes;
    const QString full = repeated(QStringLiteral("a"), bound);
    QTest::newRow("exactly the bound") << full << false << full;
    QTest::newRow("one byte over") << full + QLatin1Char('b') << false << full + mark(1);
    QTest::newRow("far over") << repeated(QStringLiteral("a"), 3 * bound) << false << full + mark(2 * bound);
    // Twice the bound in bytes: half of the characters stay and bound bytes are reported. The row
    // needs an even bound, or the last kept character would not end on it.
    QTest::newRow("two-byte characters") << repeated(QStringLiteral("д"), bound) << false
                                         << repeated(QStringLiteral("д"), bound / 2) + mark(bound);
    // The euro sign would end one byte past the bound, so it goes as a whole: 3 bytes and the "c"
    // make 4.
    QTest::newRow("three-byte character across the bound")
        << full.left(bound - 2) + kEuro + QLatin1Char('c') << false << full.left(bound - 2) + mark(4);
    QTest::newRow("three-byte character ending at the bound")
        << full.left(bound - 3) + kEuro + QLatin1Char('c') << false << full.left(bound - 3) + kEuro + mark(1);
    // Only one byte is free for a four-byte character; 4 and the "c" give 5.
    QTest::newRow("pair across the bound, never split")
        << full.left(bound - 1) + kSmile + QLatin1Char('c') << false << full.left(bound - 1) + mark(5);
    QTest::newRow("pair ending at the bound")
        << full.left(bound - 4) + kSmile + QLatin1Char('c') << false << full.left(bound - 4) + kSmile + mark(1);
    // Trimming comes before counting: of the white space and "bb" only the two letters are
    // reported.
    QTest::newRow("white space left out of the count")
        << QStringLiteral("  ") + full + QStringLiteral("bb \n") << true << full + mark(2);
    QTest::newRow("white space kept as given")
        << QStringLiteral("  ") + full << false << QStringLiteral("  ") + full.left(bound - 2) + mark(2);
    QTest::newRow("short text trimmed") << QStringLiteral("  x ") << true << QStringLiteral("x");
    QTest::newRow("short text as given") << QStringLiteral("  x ") << false << QStringLiteral("  x ");
}

void tst_VornLogCut::bounded()
{
    QFETCH(QString, text);
    QFETCH(bool, trimmed);
    QFETCH(QString, expected);
    const QString shown = VornLogCut::bounded(text, trimmed ? VornLogCut::Ends::Trimmed : VornLogCut::Ends::AsGiven);
    // Sizes go first, so that a wrong cut shows as two numbers instead of two very long texts.
    QCOMPARE(shown.size(), expected.size());
    QVERIFY(shown == expected);
    // What stays before the mark is whole characters within the bound.
    const QString head = shown.left(shown.lastIndexOf(QStringLiteral("… (обрезано")));
    QVERIFY(head.toUtf8().size() <= VornLogCut::kMaxBytes);
    // Half of a surrogate pair would not come back from UTF-8 as it was.
    QCOMPARE(QString::fromUtf8(head.toUtf8()), head);
}

void tst_VornLogCut::textWithinTheBoundNotCopied()
{
    // Two bytes each, so the text fills the bound while having only half as many UTF-16 units.
    const QString text = repeated(QStringLiteral("д"), VornLogCut::kMaxBytes / 2);
    QVERIFY(VornLogCut::bounded(text, VornLogCut::Ends::AsGiven).isSharedWith(text));
    QVERIFY(VornLogCut::bounded(text, VornLogCut::Ends::Trimmed).isSharedWith(text));
}

void tst_VornLogCut::utf8SizeAsQtWritesIt_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("mixed") << QStringLiteral("aд") + kEuro + kSmile + QStringLiteral("z");
    // Halves of a pair have no UTF-8 form of their own; the size must count what toUtf8() puts in
    // their place.
    QTest::newRow("lone high surrogate") << QString(QChar(0xD83D)) + QStringLiteral("x");
    QTest::newRow("lone low surrogate") << QStringLiteral("x") + QChar(0xDE00);
    QTest::newRow("high surrogate last") << QStringLiteral("x") + QChar(0xD83D);
}

void tst_VornLogCut::utf8SizeAsQtWritesIt()
{
    QFETCH(QString, text);
    QCOMPARE(VornLogCut::utf8Size(text), qint64(text.toUtf8().size()));
}

QTEST_APPLESS_MAIN(tst_VornLogCut)
#include "tst_vornlogcut.moc"
