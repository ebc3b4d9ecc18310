#include <QtTest>

#include "vorntext.h"

// A post's name: every run of non-word characters becomes one '_', as the
// Unicode-aware \W+ the host matched before takes them.
class tst_VornText : public QObject
{
    Q_OBJECT
private slots:
    void nonWordRunsToUnderscore_data();
    void nonWordRunsToUnderscore();
    void hasPair_data();
    void hasPair();
};

void tst_VornText::nonWordRunsToUnderscore_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("cleaned");
    QTest::newRow("word kept") << "bench_1" << "bench_1";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("one run, one underscore") << "my  post--1" << "my_post_1";
    QTest::newRow("runs at both ends") << " .post. " << "_post_";
    QTest::newRow("only non-word") << "-+ /" << "_";
    QTest::newRow("Cyrillic letters") << QString::fromUtf8("касса №2") << QString::fromUtf8("касса_2");
    QTest::newRow("other digits and marks") << QString::fromUtf8("٣x²½") << QString::fromUtf8("٣x²½");
    QTest::newRow("letter beyond the BMP") << QString::fromUtf8("a\U0001D400b") << QString::fromUtf8("a\U0001D400b");
    QTest::newRow("symbol beyond the BMP") << QString::fromUtf8("a\U0001F600\U0001F600b") << "a_b";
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
    const QRegularExpression nonWord(QStringLiteral("\\W+"), QRegularExpression::UseUnicodePropertiesOption);
    QCOMPARE(QString(name).replace(nonWord, QStringLiteral("_")), cleaned);
}

void tst_VornText::hasPair_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pair");
    QTest::addColumn<bool>("found");
    QTest::newRow("inside") << "/a//b" << "//" << true;
    QTest::newRow("at the start") << "//a" << "//" << true;
    QTest::newRow("at the end") << "a/b//" << "//" << true;
    QTest::newRow("apart") << "/a/b/" << "//" << false;
    QTest::newRow("in this order") << "/a/.x" << "/." << true;
    QTest::newRow("not the other way round") << "a./" << "/." << false;
    QTest::newRow("one character") << "/" << "//" << false;
    QTest::newRow("empty") << "" << "//" << false;
}

void tst_VornText::hasPair()
{
    QFETCH(QString, text);
    QFETCH(QString, pair);
    QTEST(VornText::hasPair(text, pair.at(0), pair.at(1)), "found");
}

QTEST_GUILESS_MAIN(tst_VornText)
#include "tst_vorntext.moc"
