/*
 * Checks the conversion of texts to the driver's wide characters and the reading of texts back,
 * table row by table row and without any driver. For the reading a lambda plays the driver: it
 * copies stored text into the offered buffer, answers the size the row prescribes and notes the
 * size it was offered. A row can so pin both the resulting text and the exact series of calls.
 */
#include <QtTest>

#include "fptr10widetext.h"

// Texts to and from the driver: one wide character per code point, and
// the reader's buffer growth (one more call with exactly the size asked).
class tst_Fptr10WideText : public QObject
{
    Q_OBJECT
private slots:
    void codePointsBecomeOneWideCharacter_data();
    void codePointsBecomeOneWideCharacter();
    void reader_data();
    void reader();
};

void tst_Fptr10WideText::codePointsBecomeOneWideCharacter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVector<uint>>("wide");
    // The terminating zero belongs to the result, so an empty text still gives one element.
    QTest::newRow("empty") << QString() << QVector<uint>{0};
    QTest::newRow("cyrillic") << QStringLiteral("Чек") << QVector<uint>{0x427, 0x435, 0x43A, 0};
    // The literal is split before "b" because a hex escape swallows all hex digits after it, and
    // \x80b would be one escape.
    QTest::newRow("outside the plane") << QString::fromUtf8("a\xF0\x9F\x98\x80" "b") << QVector<uint>{'a', 0x1F600, 'b', 0};
}

void tst_Fptr10WideText::codePointsBecomeOneWideCharacter()
{
    QFETCH(QString, text);
    QFETCH(QVector<uint>, wide);
    const std::vector<wchar_t> converted = Fptr10WideText::toWide(text);
    QCOMPARE(QVector<uint>(converted.begin(), converted.end()), wide);
}

void tst_Fptr10WideText::reader_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("reported");
    QTest::addColumn<bool>("toFirstNul");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("sizes");
    const QString long600(600, QLatin1Char('x'));
    QTest::newRow("fits") << QStringLiteral("abc") << 4 << true << QStringLiteral("abc") << QList<int>{16};
    // 601 is 600 characters and the terminating zero: 16 is too small, so the second call offers
    // 601.
    QTest::newRow("grows once") << long600 << 601 << true << long600 << QList<int>{16, 601};
    // The reported 4 counts the terminating zero, which must not end up in the text.
    QTest::newRow("reported size") << QStringLiteral("abc") << 4 << false << QStringLiteral("abc") << QList<int>{16};
    QTest::newRow("reported shorter than the text") << QStringLiteral("abcdef") << 3 << false << QStringLiteral("abc")
                                                    << QList<int>{16};
    QTest::newRow("nothing reported") << QStringLiteral("abc") << 0 << false << QString() << QList<int>{16};
    QTest::newRow("negative size") << QStringLiteral("abc") << -5 << false << QString() << QList<int>{16};
    // A driver that fills the buffer without a NUL: the text stops at its end.
    QTest::newRow("no NUL") << QString(20, QLatin1Char('y')) << 16 << true << QString(16, QLatin1Char('y'))
                            << QList<int>{16};
}

void tst_Fptr10WideText::reader()
{
    QFETCH(QString, stored);
    QFETCH(int, reported);
    QFETCH(bool, toFirstNul);
    QFETCH(QString, text);
    QFETCH(QList<int>, sizes);
    const std::vector<wchar_t> wide = Fptr10WideText::toWide(stored);
    QList<int> calls;
    const auto end = toFirstNul ? Fptr10WideText::End::FirstNul : Fptr10WideText::End::ReportedSize;
    const QString read = Fptr10WideText::read(16, end, [&](wchar_t* buffer, int size) {
        calls << size;
        // Copies no more than the buffer holds. For the 20 letters of the last row that means 16
        // and no zero.
        std::copy_n(wide.begin(), std::min(size_t(size), wide.size()), buffer);
        return reported;
    });
    QCOMPARE(read, text);
    QCOMPARE(calls, sizes);
}

QTEST_GUILESS_MAIN(tst_Fptr10WideText)
#include "tst_fptr10widetext.moc"
