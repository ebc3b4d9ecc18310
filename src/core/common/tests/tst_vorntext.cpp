/*
 * Compares hand-written text loops with tables of expected results, and two of them also with the
 * regular expressions they replace. Each _data slot fills the rows that the slot of the same name
 * then reads one at a time. Checking both the loop and the expression against the same column
 * shows when a row itself is wrong. The pair search has no expression beside it and is checked by
 * its rows alone.
 */
#include <QtTest>

#include "vorntext.h"

// The loops that stand in for expressions the start compiled: a post's name,
// in which every run of non-word characters becomes one '_' as the
// Unicode-aware \W+ takes them, and texts split at white space as \s+ splits
// them; and the walk that finds a pair of characters.
class tst_VornText : public QObject
{
    Q_OBJECT
private slots:
    void nonWordRunsToUnderscore_data();
    void nonWordRunsToUnderscore();
    void splitAtWhiteSpace_data();
    void splitAtWhiteSpace();
    void hasPair_data();
    void hasPair();
};

void tst_VornText::nonWordRunsToUnderscore_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("cleaned");
    QTest::newRow("word kept") << "bench_1" << "bench_1";
    QTest::newRow("empty") << "" << "";
    // Two spaces become one '_' and so do the two hyphens; a replacement per character would give
    // my__post__1.
    QTest::newRow("one run, one underscore") << "my  post--1" << "my_post_1";
    QTest::newRow("runs at both ends") << " .post. " << "_post_";
    QTest::newRow("only non-word") << "-+ /" << "_";
    // The space and the numero sign form one run, as the sign is a symbol and not a letter or
    // number.
    QTest::newRow("Cyrillic letters") << QString::fromUtf8("касса №2") << QString::fromUtf8("касса_2");
    // With Unicode properties \w takes every kind of number, so the superscript and the fraction
    // are kept, not just decimal digits.
    QTest::newRow("other digits and marks") << QString::fromUtf8("٣x²½") << QString::fromUtf8("٣x²½");
    // This letter is two UTF-16 units. Looked at singly they are surrogates, not letters, so the
    // loop has to judge the whole code point.
    QTest::newRow("letter beyond the BMP") << QString::fromUtf8("a\U0001D400b") << QString::fromUtf8("a\U0001D400b");
    // Two symbols, four units, still one run and one '_'.
    QTest::newRow("symbol beyond the BMP") << QString::fromUtf8("a\U0001F600\U0001F600b") << "a_b";
    // A high surrogate with no low one after it, and a low one with none before it, each count as
    // a non-word character.
    QTest::newRow("unpaired surrogates") << QString(QChar(0xD800)) + QStringLiteral("a") + QChar(0xDC00) << "_a_";
}

void tst_VornText::nonWordRunsToUnderscore()
{
    QFETCH(QString, name);
    QFETCH(QString, cleaned);
    QCOMPARE(VornText::nonWordRunsToUnderscore(name), cleaned);
    // The expression agrees wherever the text is valid UTF-16.
    if (!name.isValidUtf16())
        return;
    // Without this option \W would also take Cyrillic letters, and the row with them would fail.
    const QRegularExpression nonWord(QStringLiteral("\\W+"), QRegularExpression::UseUnicodePropertiesOption);
    QCOMPARE(QString(name).replace(nonWord, QStringLiteral("_")), cleaned);
}

void tst_VornText::splitAtWhiteSpace_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("parts");
    QTest::addColumn<QStringList>("nonEmpty");
    // Like QString::split, an empty text gives one empty part, or no part when empty ones are
    // skipped.
    QTest::newRow("empty") << "" << QStringList{""} << QStringList();
    QTest::newRow("one word") << "index.html" << QStringList{"index.html"} << QStringList{"index.html"};
    QTest::newRow("runs of every kind") << "a \t\n\v\f\rb  c" << QStringList{"a", "b", "c"} << QStringList{"a", "b", "c"};
    QTest::newRow("white at both ends") << "  a b\n" << QStringList{"", "a", "b", ""} << QStringList{"a", "b"};
    // The whole text is one separator, with an empty part on either side of it.
    QTest::newRow("only white") << " \t " << QStringList{"", ""} << QStringList();
    // \s without the Unicode option knows ASCII white space alone, so the no-break space, the em
    // space and U+0085 do not split. QChar::isSpace() would accept them and give other parts.
    QTest::newRow("white beyond ASCII stays in its part")
        << QString::fromUtf8("a\u00A0b\u2003c\u0085d e") << QStringList{QString::fromUtf8("a\u00A0b\u2003c\u0085d"), "e"}
        << QStringList{QString::fromUtf8("a\u00A0b\u2003c\u0085d"), "e"};
    QTest::newRow("other controls stay") << QStringLiteral("a\u001Fb\u0008c") << QStringList{QStringLiteral("a\u001Fb\u0008c")}
                                         << QStringList{QStringLiteral("a\u001Fb\u0008c")};
    QTest::newRow("Cyrillic") << QString::fromUtf8("индекс.html  главная.htm")
                              << QStringList{QString::fromUtf8("индекс.html"), QString::fromUtf8("главная.htm")}
                              << QStringList{QString::fromUtf8("индекс.html"), QString::fromUtf8("главная.htm")};
}

void tst_VornText::splitAtWhiteSpace()
{
    QFETCH(QString, text);
    QFETCH(QStringList, parts);
    QFETCH(QStringList, nonEmpty);
    QCOMPARE(VornText::splitAtWhiteSpace(text), parts);
    QCOMPARE(VornText::splitAtWhiteSpace(text, Qt::SkipEmptyParts), nonEmpty);
    // The expression it stands in for agrees.
    const QRegularExpression white(QStringLiteral("\\s+"));
    QCOMPARE(text.split(white), parts);
    QCOMPARE(text.split(white, Qt::SkipEmptyParts), nonEmpty);
}

void tst_VornText::hasPair_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pair");
    QTest::addColumn<bool>("found");
    QTest::newRow("inside") << "/a//b" << "//" << true;
    QTest::newRow("at the start") << "//a" << "//" << true;
    QTest::newRow("at the end") << "a/b//" << "//" << true;
    // Three slashes, but no two side by side.
    QTest::newRow("apart") << "/a/b/" << "//" << false;
    QTest::newRow("in this order") << "/a/.x" << "/." << true;
    QTest::newRow("not the other way round") << "a./" << "/." << false;
    // The first half matches and nothing follows; the walk must not read past the end.
    QTest::newRow("one character") << "/" << "//" << false;
    QTest::newRow("empty") << "" << "//" << false;
}

void tst_VornText::hasPair()
{
    QFETCH(QString, text);
    QFETCH(QString, pair);
    // The pair column must hold at least two characters, as at() does not check its index in
    // release builds.
    QTEST(VornText::hasPair(text, pair.at(0), pair.at(1)), "found");
}

QTEST_GUILESS_MAIN(tst_VornText)
#include "tst_vorntext.moc"
