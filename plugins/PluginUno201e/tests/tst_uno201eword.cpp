/*
 * Drives encode() and decode() with tables of hand-picked values, then sweeps a block of words
 * through both. The word columns are int, so results are cast to int before comparing, as QCOMPARE
 * wants one type on both sides. Encoding scales a number to about three digits and counts the
 * steps as the exponent; decoding sign-extends both fields and undoes the scaling. The encoding
 * rows therefore show which digits are lost, and the decoding rows what the raw bit patterns mean.
 */
#include <QtTest>

#include <cmath>
#include <limits>

#include "uno201eword.h"

// Numbers to device words and back: the device's worked values, the
// rounding carries, the clamps at both ends and the inputs that have no
// decimal value at all.
class tst_Uno201eWord : public QObject
{
    Q_OBJECT
private slots:
    void encode_data();
    void encode();
    void decode_data();
    void decode();
    void everyWordDecodesToWhatItEncodesFrom();
};

void tst_Uno201eWord::encode_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<int>("word");
    const float inf = std::numeric_limits<float>::infinity();
    QTest::newRow("one") << 1.0f << 0xF064;
    QTest::newRow("half") << 0.5f << 0xE9F4;
    // 12.34 is scaled once to 123.4, giving mantissa 123 (0x7B) and exponent -1, whose five bits
    // 11111 make the upper part 0xF800.
    QTest::newRow("three digits kept") << 12.34f << 0xF87B;
    QTest::newRow("hundred") << 100.0f << 0x0064;
    QTest::newRow("just under hundred") << 99.999f << 0x0064;
    // 99.99 becomes 999.9 at exponent -1 and rounds to 1000 (0x3E8). That still fits the eleven
    // signed bits, so the exponent is not adjusted again.
    QTest::newRow("rounding carries to 1000") << 99.99f << 0xFBE8;
    // Both scaling loops run: 999.5 is divided to 99.95, then multiplied back to 999.5 at exponent
    // 0, and rounds to 1000.
    QTest::newRow("999.5 rounds up") << 999.5f << 0x03E8;
    QTest::newRow("thousand") << 1000.0f << 0x0864;
    QTest::newRow("65535") << 65535.0f << 0x128F;
    QTest::newRow("thousandth") << 0.001f << 0xD864;
    // Raised to 1e-15, then scaled until the exponent reaches its floor of -16, which leaves
    // mantissa 10 (0x0A).
    QTest::newRow("below the smallest") << 5e-16f << 0x800A;
    QTest::newRow("far below the smallest") << 1e-20f << 0x800A;
    // The test for small magnitudes comes before the one for the sign, so the result is the
    // positive smallest word.
    QTest::newRow("negative below the smallest") << -1e-20f << 0x800A;
    QTest::newRow("above the largest") << 1e16f << 0x6BE7;
    QTest::newRow("negative") << -5.5f << 0xF5DA;
    QTest::newRow("minus one") << -1.0f << 0xF79C;
    QTest::newRow("zero") << 0.0f << 0x0000;
    QTest::newRow("negative zero") << -0.0f << 0x0000;
    QTest::newRow("NaN") << std::numeric_limits<float>::quiet_NaN() << 0xF800;
    QTest::newRow("plus infinity") << inf << 0x6BE7;
    QTest::newRow("minus infinity") << -inf << 0x6C19;
    QTest::newRow("below the most negative") << -1e16f << 0x6C19;
    QTest::newRow("largest float") << std::numeric_limits<float>::max() << 0x6BE7;
    QTest::newRow("most negative float") << -std::numeric_limits<float>::max() << 0x6C19;
    QTest::newRow("most negative in range") << -9.99e15f << 0x6C19;
}

void tst_Uno201eWord::encode()
{
    QFETCH(float, value);
    QFETCH(int, word);
    QCOMPARE(int(Uno201eWord::encode(value)), word);
}

void tst_Uno201eWord::decode_data()
{
    QTest::addColumn<int>("word");
    QTest::addColumn<float>("value");
    QTest::newRow("one") << 0xF064 << 1.0f;
    QTest::newRow("half") << 0xE9F4 << 0.5f;
    // 12.3 and not the 12.34 that encodes to this word: the fourth digit is gone.
    QTest::newRow("three digits") << 0xF87B << 12.3f;
    QTest::newRow("thousand") << 0x03E8 << 1000.0f;
    QTest::newRow("65500") << 0x128F << 65500.0f;
    QTest::newRow("smallest") << 0x800A << 1e-15f;
    QTest::newRow("largest") << 0x6BE7 << 9.99e15f;
    QTest::newRow("most negative") << 0x6C19 << -9.99e15f;
    QTest::newRow("negative") << 0xF5DA << -5.5f;
    // Only the mantissa's sign bit is set, which is -1024 in eleven-bit two's complement.
    QTest::newRow("mantissa -1024") << 0x0400 << -1024.0f;
    QTest::newRow("mantissa -1024 at 10^2") << (0x0400 | (2 << 11)) << -102400.0f;
    QTest::newRow("all mantissa bits") << 0x07FF << -1.0f;
    // Exponent 15 with mantissa 1023, a pattern beyond the encoder's own limit of 999 * 10^13.
    QTest::newRow("top of the range") << 0x7BFF << 1023e15f;
    QTest::newRow("NaN's word") << 0xF800 << 0.0f;
}

void tst_Uno201eWord::decode()
{
    QFETCH(int, word);
    QFETCH(float, value);
    // QCOMPARE allows floats a small relative difference, which absorbs the rounding of repeated
    // steps by ten.
    QCOMPARE(Uno201eWord::decode(quint16(word)), value);
}

// Every word the encoder can produce must survive a round trip: three
// digits are what the device keeps.
void tst_Uno201eWord::everyWordDecodesToWhatItEncodesFrom()
{
    // Counted over 900 mantissas and 28 exponents, so a failure reports how many words differ
    // instead of stopping at the first. Zero, negative values and the clamps are left to the
    // tables.
    int mismatches = 0;
    for (int mantissa = 100; mantissa <= 999; ++mantissa) {
        for (int exponent = -15; exponent <= 12; ++exponent) {
            const quint16 word = quint16(((unsigned(exponent) & 0x1F) << 11) | unsigned(mantissa));
            if (Uno201eWord::encode(Uno201eWord::decode(word)) != word)
                ++mismatches;
        }
    }
    QCOMPARE(mismatches, 0);
}

QTEST_APPLESS_MAIN(tst_Uno201eWord)
#include "tst_uno201eword.moc"
