/*
 * Checks the conversion between byte buffers and numbers, and the Base64 and hexadecimal texts of
 * bytes, mostly with tables of rows. Readers are called through VornExtention and writers through
 * VornByteNumbers, and the round trip ties the two together. The layout flags le, sw and sb run
 * through most of the tables: le reverses the whole value, sw swaps the 16-bit words and sb swaps
 * the bytes in each word. Some tests also check what is logged, which depends on the threshold
 * that init() sets.
 */
#include <QtTest>

#include <cmath>

#include "loglines.h"
#include "vornbytenumbers.h"
#include "vornextention.h"

// Numbers in bytes, the way devices lay them out, and the text forms of bytes.
class tst_VornByteNumbers : public QObject
{
    Q_OBJECT
private slots:
    void init();
    // Qt Test takes the rows from the slot with the _data suffix and runs the slot of the same
    // name once for each row.
    void readers_data();
    void readers();
    void floats_data();
    void floats();
    void divided();
    void remainderIsReported();
    void refusedKindIsReported();
    void floatFromLists_data();
    void floatFromLists();
    void writers_data();
    void writers();
    void writersAppendLists();
    void roundTrip_data();
    void roundTrip();
    void base64_data();
    void base64();
    void base64ToList();
    void hex_data();
    void hex();
    void toStrHex_data();
    void toStrHex();

private:
    LogLines m_log;
};

namespace {

QVariantList readBy(const QString& reader, const QByteArray& bytes, bool le, bool sw, bool sb)
{
    if (reader == QLatin1String("toShort"))
        return VornExtention::toShort(bytes, le);
    if (reader == QLatin1String("toInt16"))
        return VornExtention::toInt16(bytes, le);
    if (reader == QLatin1String("toInt"))
        return VornExtention::toInt(bytes, le, sw, sb);
    if (reader == QLatin1String("toUint"))
        return VornExtention::toUint(bytes, le, sw, sb);
    if (reader == QLatin1String("toInt64"))
        return VornExtention::toInt64(bytes, le, sw, sb);
    if (reader == QLatin1String("toUint64"))
        return VornExtention::toUint64(bytes, le, sw, sb);
    if (reader == QLatin1String("toFloat"))
        return VornExtention::toFloat(bytes, le, sw, sb);
    if (reader == QLatin1String("toFloat2"))
        return VornExtention::toFloat2(bytes, le, sw, sb);
    return VornExtention::toDouble(bytes, le, sw, sb);
}

} // namespace

// Runs before each test function and each data row. It puts the threshold back, because
// remainderIsReported() changes it and leaves it changed.
void tst_VornByteNumbers::init()
{
    setLogThreshold(2);
    m_log.mark();
}

void tst_VornByteNumbers::readers_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("le");
    QTest::addColumn<bool>("sw");
    QTest::addColumn<bool>("sb");
    QTest::addColumn<QString>("values");
    // 0x1234 is 4660; the next row reads the same bytes as 0x3412, which is 13330.
    QTest::newRow("16 big-endian") << "toShort" << QByteArray::fromHex("1234") << false << false << false << "4660";
    QTest::newRow("16 little-endian") << "toShort" << QByteArray::fromHex("1234") << true << false << false << "13330";
    // toShort reads unsigned values in spite of its name: the bytes fffe give 65534 here and -2
    // through toInt16 in the next row.
    QTest::newRow("16 unsigned") << "toShort" << QByteArray::fromHex("fffe") << false << false << false << "65534";
    QTest::newRow("16 signed") << "toInt16" << QByteArray::fromHex("fffe") << false << false << false << "-2";
    QTest::newRow("two values") << "toInt16" << QByteArray::fromHex("0001ffff") << false << false << false << "1 -1";
    // The row names give the order in which the bytes B0 to B3 of the buffer make up the value,
    // highest first. The four bytes differ, so a wrong order can't give the right number by
    // chance.
    QTest::newRow("32 B0B1B2B3") << "toUint" << QByteArray::fromHex("11223344") << false << false << false
                                 << QString::number(0x11223344);
    QTest::newRow("32 B3B2B1B0") << "toUint" << QByteArray::fromHex("11223344") << true << false << false
                                 << QString::number(0x44332211);
    QTest::newRow("32 B2B3B0B1") << "toUint" << QByteArray::fromHex("11223344") << false << true << false
                                 << QString::number(0x33441122);
    QTest::newRow("32 B1B0B3B2") << "toUint" << QByteArray::fromHex("11223344") << false << false << true
                                 << QString::number(0x22114433);
    // Swapping the words gives 33441122, and swapping the bytes in each word then gives 44332211,
    // the same as the little-endian row.
    QTest::newRow("32 both swaps") << "toUint" << QByteArray::fromHex("11223344") << false << true << true
                                   << QString::number(0x44332211);
    // 0001 0002 becomes 0002 0001, which is 2 * 65536 + 1 = 131073.
    QTest::newRow("32 words swapped") << "toInt" << QByteArray::fromHex("00010002") << false << true << false << "131073";
    // 0001 0002 becomes 0100 0200, which is 16777216 + 512 = 16777728.
    QTest::newRow("32 bytes swapped") << "toInt" << QByteArray::fromHex("00010002") << false << false << true
                                      << "16777728";
    QTest::newRow("32 signed") << "toInt" << QByteArray::fromHex("fffffffe") << false << false << false << "-2";
    // The words are swapped inside each 32-bit half, and the halves keep their places: 11223344
    // becomes 33441122 and 55667788 becomes 77885566.
    QTest::newRow("64 B2B3B0B1B6B7B4B5") << "toUint64" << QByteArray::fromHex("1122334455667788") << false << true
                                         << false << QString::number(0x3344112277885566ull);
    // All eight bytes are reversed, across the halves too. The result has its top bit set, so it
    // also shows that the value is read as unsigned.
    QTest::newRow("64 little-endian") << "toUint64" << QByteArray::fromHex("0100000000000080") << true << false
                                      << false << QString::number(0x8000000000000001ull);
    QTest::newRow("64 signed") << "toInt64" << QByteArray::fromHex("ffffffffffffff9c") << false << false << false
                               << "-100";
    // An empty buffer gives an empty list, which joins to an empty text.
    QTest::newRow("no bytes") << "toInt" << QByteArray() << false << false << false << "";
}

void tst_VornByteNumbers::readers()
{
    QFETCH(QString, reader);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, le);
    QFETCH(bool, sw);
    QFETCH(bool, sb);
    QFETCH(QString, values);
    QStringList texts;
    // Values are compared as text, so one column can hold signed and unsigned numbers of all
    // widths as well as lists of several values.
    for (const QVariant& value : readBy(reader, bytes, le, sw, sb))
        texts << value.toString();
    QCOMPARE(texts.join(QLatin1Char(' ')), values);
}

void tst_VornByteNumbers::floats_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("sw");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("one") << "toFloat" << QByteArray::fromHex("3f800000") << false << QVariant(1.0);
    // A NaN comes back as an invalid QVariant, which a script sees as undefined.
    QTest::newRow("NaN is undefined") << "toFloat" << QByteArray::fromHex("7fc00000") << false << QVariant();
    // The words 0000 3f80 swap to 3f800000, the bytes of 1.0.
    QTest::newRow("word-swapped one") << "toFloat" << QByteArray::fromHex("00003f80") << true << QVariant(1.0);
    // In c0200000 the sign bit is set, the exponent stands for 2 and the fraction for 1.25, which
    // makes -2.5.
    QTest::newRow("second reader") << "toFloat2" << QByteArray::fromHex("c0200000") << false << QVariant(-2.5);
    QTest::newRow("double") << "toDouble" << QByteArray::fromHex("3ff8000000000000") << false << QVariant(1.5);
    QTest::newRow("double NaN") << "toDouble" << QByteArray::fromHex("7ff8000000000000") << false << QVariant();
}

void tst_VornByteNumbers::floats()
{
    QFETCH(QString, reader);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, sw);
    QFETCH(QVariant, value);
    const QVariantList values = readBy(reader, bytes, false, sw, false);
    QCOMPARE(values.size(), 1);
    // Validity is compared on its own first, because an invalid QVariant converts to 0.0 and would
    // pass for a real zero.
    QCOMPARE(values.first().isValid(), value.isValid());
    if (value.isValid())
        QCOMPARE(values.first().toDouble(), value.toDouble());
}

void tst_VornByteNumbers::divided()
{
    QByteArray bytes;
    // Stores 123450000 and -5 as two big-endian values of eight bytes each.
    VornByteNumbers::writeInt64Values(bytes, QVariantList{qlonglong(12345) * 10000, qlonglong(-5)}, false, false,
                                      false);
    // Without a divisor given, the values are divided by 10000: 123450000 gives 12345 and -5 gives
    // -0.0005.
    QCOMPARE(VornExtention::toInt64d(bytes), (QVariantList{12345.0, -0.0005}));
    // left(8) keeps the first value only; 123450000 / 2 is 61725000, written here as 12345 * 5000.
    QCOMPARE(VornExtention::toUint64d(bytes.left(8), 2), QVariantList{12345.0 * 5000});
    // The division is done in floating point, so a divisor of 0 gives infinity.
    const QVariantList byZero = VornExtention::toInt64d(bytes.left(8), 0);
    QVERIFY(std::isinf(byZero.first().toDouble()));
}

// Three bytes hold one 16-bit value and one byte over. The value is returned in both cases; the
// line about the remainder is absent at threshold 3 and present at 4.
void tst_VornByteNumbers::remainderIsReported()
{
    setLogThreshold(3);
    QCOMPARE(VornExtention::toShort(QByteArray::fromHex("123456")), QVariantList{0x1234});
    QVERIFY(m_log.lines().isEmpty());
    setLogThreshold(4);
    QCOMPARE(VornExtention::toShort(QByteArray::fromHex("123456")), QVariantList{0x1234});
    QVERIFY2(m_log.has(QStringLiteral("toShort"), QStringLiteral("не весь буфер трансформирован. Всего 1. Остаток 1 b")),
             qPrintable(m_log.dump()));
    QVERIFY(m_log.has(QStringLiteral(" +4 vornbytenumbers.cpp")));
}

// A value of a kind that can't be read as bytes gives an empty result and a log line with the
// called function, the type's name and Qt's number for the type. These lines already appear at the
// threshold that init() sets.
void tst_VornByteNumbers::refusedKindIsReported()
{
    QVERIFY(VornExtention::toUint(QVariant(true)).isEmpty());
    QVERIFY2(m_log.has(QStringLiteral("toUint"), QStringLiteral("тип данных 'bool' (1) не поддерживается")),
             qPrintable(m_log.dump()));
    QCOMPARE(VornExtention::printHex(QVariant(2.5)), QString());
    QVERIFY(m_log.has(QStringLiteral("printHex"), QStringLiteral("тип данных 'double' (6) не поддерживается")));
    // A single number is refused, while a list of numbers is accepted as bytes, as
    // floatFromLists() shows.
    QVERIFY(VornExtention::toFloat2(QVariant(7)).isEmpty());
    QVERIFY(m_log.has(QStringLiteral("toFloat2"), QStringLiteral("тип данных 'int' (2) не поддерживается")));
}

void tst_VornByteNumbers::floatFromLists_data()
{
    QTest::addColumn<QVariant>("array");
    QTest::newRow("list of bytes") << QVariant(QVariantList{0x3F, 0x80, 0, 0});
    // 0x13F counts as 0x3F and 0x100 as 0, so the four bytes are again 3F 80 00 00, which is 1.0.
    QTest::newRow("low 8 bits of each") << QVariant(QVariantList{0x13F, 0x80, 0x100, 0});
    // The map has four entries, but the key "3" is missing, so the fourth byte is 0. The entry
    // under "x" is no index and gives no byte of its own.
    QTest::newRow("index-keyed map, missing key is 0")
        << QVariant(QVariantMap{{"0", 0x3F}, {"1", 0x80}, {"2", 0}, {"x", 0}});
}

void tst_VornByteNumbers::floatFromLists()
{
    QFETCH(QVariant, array);
    QCOMPARE(VornExtention::toFloat2(array), QVariantList{QVariant(1.0f)});
}

void tst_VornByteNumbers::writers_data()
{
    QTest::addColumn<QString>("writer");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("le");
    QTest::addColumn<bool>("sw");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("float one") << "float" << QVariant(1.0) << false << false << QByteArray::fromHex("3f800000");
    // 3f800000 reversed is 0000803f, and swapping its words gives 803f0000.
    QTest::newRow("float one, little-endian, words swapped") << "float" << QVariant(1.0) << true << true
                                                             << QByteArray::fromHex("803f0000");
    // A text that isn't a number becomes NaN in the floating-point writers, while the integer
    // writer further down gives 0, as integers have no NaN.
    QTest::newRow("float of a text is NaN") << "float" << QVariant("x") << false << false
                                            << QByteArray::fromHex("7fc00000");
    QTest::newRow("double of a text is NaN") << "double" << QVariant("x") << false << false
                                             << QByteArray::fromHex("7ff8000000000000");
    // Only the low 16 bits are kept: 0x12345 is written as 2345.
    QTest::newRow("uint16 low bits") << "uint16" << QVariant(0x12345) << false << false << QByteArray::fromHex("2345");
    // -2 is fffe in 16 bits, and little-endian order turns it into feff.
    QTest::newRow("int16 negative") << "int16" << QVariant(-2) << true << false << QByteArray::fromHex("feff");
    QTest::newRow("int of a text is 0") << "int" << QVariant("x") << false << false << QByteArray::fromHex("00000000");
    QTest::newRow("uint64 words swapped") << "uint64" << QVariant(qulonglong(0x1122334455667788ull)) << false << true
                                          << QByteArray::fromHex("3344112277885566");
    // Lies between 2^52 and 2^53, where a double still holds whole numbers exactly, so no digit
    // may change on the way.
    QTest::newRow("uint64 of a script number above 2^52") << "uint64" << QVariant(double(0x0011223344556677ull))
                                                          << false << false << QByteArray::fromHex("0011223344556677");
    // 2.5 is written as 3, so a half is neither cut off nor rounded to the even neighbour.
    QTest::newRow("uint16 of a rounded number") << "uint16" << QVariant(2.5) << false << false
                                                << QByteArray::fromHex("0003");
}

// The sb flag stays false in this test; roundTrip() covers it. A writer name that matches no
// branch ends in the uint64 writer.
void tst_VornByteNumbers::writers()
{
    QFETCH(QString, writer);
    QFETCH(QVariant, value);
    QFETCH(bool, le);
    QFETCH(bool, sw);
    QFETCH(QByteArray, bytes);
    QByteArray target;
    if (writer == QLatin1String("float"))
        VornByteNumbers::writeFloatValues(target, value, le, sw, false);
    else if (writer == QLatin1String("double"))
        VornByteNumbers::writeDoubleValues(target, value, le, sw, false);
    else if (writer == QLatin1String("uint16"))
        VornByteNumbers::writeUint16Values(target, value, le);
    else if (writer == QLatin1String("int16"))
        VornByteNumbers::writeInt16Values(target, value, le);
    else if (writer == QLatin1String("int"))
        VornByteNumbers::writeIntValues(target, value, le, sw, false);
    else
        VornByteNumbers::writeUint64Values(target, value, le, sw, false);
    // Compared as hexadecimal text, so that a failure prints readable bytes.
    QCOMPARE(target.toHex(), bytes.toHex());
}

// The writers add to the end of the target and keep what it holds: AA stays in front, followed by
// 1 and 2 as four little-endian bytes each.
void tst_VornByteNumbers::writersAppendLists()
{
    QByteArray target("\xAA", 1);
    VornByteNumbers::writeIntValues(target, QVariantList{1, 2}, true, false, false);
    QCOMPARE(target.toHex(), QByteArray("aa0100000002000000"));
}

void tst_VornByteNumbers::roundTrip_data()
{
    QTest::addColumn<bool>("le");
    QTest::addColumn<bool>("sw");
    QTest::addColumn<bool>("sb");
    for (int layout = 0; layout < 8; ++layout) {
        // The three lowest bits of the row number are the flags, so 0 to 7 covers all
        // combinations; layout 5 has le and sb set and sw clear.
        QTest::newRow(qPrintable(QStringLiteral("layout %1").arg(layout)))
            << bool(layout & 1) << bool(layout & 2) << bool(layout & 4);
    }
}

// Writing and reading with the same flags gives the values back.
void tst_VornByteNumbers::roundTrip()
{
    QFETCH(bool, le);
    QFETCH(bool, sw);
    QFETCH(bool, sb);
    QByteArray bytes;
    VornByteNumbers::writeIntValues(bytes, QVariantList{-123456789, 7}, le, sw, sb);
    QCOMPARE(VornExtention::toInt(bytes, le, sw, sb), (QVariantList{-123456789, 7}));
    // Needed before each further write, because the writers append.
    bytes.clear();
    // Above the largest signed 64-bit value, so a step through a signed type would show in the
    // result.
    VornByteNumbers::writeUint64Values(bytes, QVariant(qulonglong(0xFEDCBA9876543210ull)), le, sw, sb);
    QCOMPARE(VornExtention::toUint64(bytes, le, sw, sb), QVariantList{qulonglong(0xFEDCBA9876543210ull)});
    bytes.clear();
    VornByteNumbers::writeDoubleValues(bytes, QVariant(-1234.5e100), le, sw, sb);
    QCOMPARE(VornExtention::toDouble(bytes, le, sw, sb), QVariantList{-1234.5e100});
    bytes.clear();
    // 0.15625 is 5/32 and fits a float exactly, so narrowing from double loses nothing.
    VornByteNumbers::writeFloatValues(bytes, QVariant(0.15625), le, sw, sb);
    QCOMPARE(VornExtention::toFloat(bytes, le, sw, sb), QVariantList{QVariant(0.15625f)});
}

void tst_VornByteNumbers::base64_data()
{
    QTest::addColumn<QVariant>("data");
    QTest::addColumn<QString>("base64");
    QTest::addColumn<QString>("text");
    QTest::newRow("two letters") << QVariant("hi") << "aGk=" << "hi";
    // The length is given because the text holds a zero byte. All three bytes are encoded, but
    // reading them back as text stops at the zero and gives only "a".
    QTest::newRow("text up to the zero byte") << QVariant(QByteArray("a\0b", 3)) << "YQBi" << "a";
    QTest::newRow("utf-8 text") << QVariant(QByteArray("Жа")) << "0JbQsA==" << "Жа";
    QTest::newRow("nothing") << QVariant(QByteArray()) << "" << "";
    // A double isn't accepted as bytes; the result is an empty text, the same as for no data.
    QTest::newRow("refused kind is empty") << QVariant(1.5) << "" << "";
}

void tst_VornByteNumbers::base64()
{
    QFETCH(QVariant, data);
    QFETCH(QString, base64);
    QFETCH(QString, text);
    QCOMPARE(VornExtention::toBase64(data), base64);
    QCOMPARE(VornExtention::fromBase64Str(base64), text);
    // The byte array form is compared with Qt's own decoding, so it has to keep the bytes after a
    // zero that the text form drops.
    QCOMPARE(VornExtention::fromBase64ByteArr(base64).toByteArray(), QByteArray::fromBase64(base64.toLatin1()));
}

void tst_VornByteNumbers::base64ToList()
{
    // The list form gives unsigned values: the last byte is 255, not -1.
    QCOMPARE(VornExtention::fromBase64Arr(QStringLiteral("AQL/")).toList(), (QVariantList{1, 2, 255}));
    // Characters outside the alphabet are skipped.
    QCOMPARE(VornExtention::fromBase64Str(QStringLiteral("a G\nk=")), QStringLiteral("hi"));
}

void tst_VornByteNumbers::hex_data()
{
    QTest::addColumn<QVariant>("data");
    QTest::addColumn<QString>("text");
    QTest::newRow("three bytes") << QVariant(QByteArray::fromHex("01abff")) << "0x01 0xAB 0xFF";
    QTest::newRow("list of numbers") << QVariant(QVariantList{1, 2}) << "0x01 0x02";
    QTest::newRow("empty") << QVariant(QByteArray()) << "";
    // Left unfilled, because the loop below sets each of the 256 bytes.
    QByteArray every(256, Qt::Uninitialized);
    QStringList everyText;
    for (int byte = 0; byte < every.size(); ++byte) {
        every[byte] = char(byte);
        // Only the digits are made upper case; the prefix is added afterwards and keeps its small
        // x.
        everyText << QStringLiteral("0x") + QString::fromLatin1(every.mid(byte, 1).toHex().toUpper());
    }
    QTest::newRow("every byte value") << QVariant(every) << everyText.join(QLatin1Char(' '));
}

// printHex and toHex have to give the same text for the same data.
void tst_VornByteNumbers::hex()
{
    QFETCH(QVariant, data);
    QFETCH(QString, text);
    QCOMPARE(VornExtention::printHex(data), text);
    QCOMPARE(VornExtention::toHex(data), text);
}

void tst_VornByteNumbers::toStrHex_data()
{
    QTest::addColumn<int>("v");
    QTest::addColumn<int>("digits");
    QTest::addColumn<QString>("text");
    // The digit count is a minimum filled with zeros: 10 with 4 digits is 000A. It never shortens,
    // so -1 with 2 digits still gives all eight digits of its unsigned 32-bit form.
    QTest::newRow("padded") << 10 << 4 << "000A";
    QTest::newRow("no padding") << 255 << 0 << "FF";
    QTest::newRow("negative is unsigned") << -1 << 2 << "FFFFFFFF";
}

void tst_VornByteNumbers::toStrHex()
{
    QFETCH(int, v);
    QFETCH(int, digits);
    QFETCH(QString, text);
    QCOMPARE(VornExtention::toStrHex(v, digits), text);
}

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(tst_VornByteNumbers)
#include "tst_vornbytenumbers.moc"
