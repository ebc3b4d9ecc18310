/*
 * Pins how ByteArray writes and reads numbers: byte order, signedness, positions, counts and the
 * swaps. Writers are checked by the hex text of the array afterwards, readers by the list of
 * values they return. The round trips then join the two sides by writing a value and reading it
 * with the same flags. That alone would miss a mistake made equally on both sides, which is why
 * the layouts are spelled out byte by byte.
 */
#include <QtTest>

#include "bytescript.h"
#include "posthost.h"

// The numeric methods of ByteArray: layouts of every writer family, the
// read ranges and the whole-array swaps.
class tst_VornByteArrayNumbers : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        setLogThreshold(0);
        QVERIFY(m_post.startScriptPost(QStringLiteral("typed"), PostHost::kScriptHelpers));
    }
    void cleanup() { m_post.stop(); }
    void layouts_data();
    void layouts() { m_post.compareRow(); }
    void reads_data();
    void reads() { m_post.compareRow(); }
    void roundTrips_data();
    void roundTrips() { m_post.compareRow(); }
    void swaps_data();
    void swaps() { m_post.compareRow(); }

private:
    PostHost m_post;
};

namespace {

// The helpers come first in both prefixes, so a row can call hex() directly; b starts empty here
// and with five bytes in kFive.
const char kFresh[] = VORN_BYTE_HELPERS "var b = new ByteArray(); ";
const char kFive[] = VORN_BYTE_HELPERS "var b = new ByteArray([0, 1, 2, 3, 4]); ";

} // namespace

void tst_VornByteArrayNumbers::layouts_data()
{
    PostHost::addColumns();
    // The flags after the value are little-endian, swap the 16-bit words of each four bytes, and
    // swap the bytes inside each word. They combine: 11223344 becomes 44332211 as little-endian,
    // then 22114433 with its words swapped. For 64 bits the words move within each half, not
    // across the whole value. The 64-bit literal stays below 2^53, so a script number holds it
    // exactly.
    const struct
    {
        // The call is text that is put after "b." and also names the row, so it must be unique and
        // leave b itself out. Values too large are cut to their low bits: 70000 - 65536 = 4464,
        // which is 0x1170.
        const char* call;
        const char* bytes;
    } rows[] = {
        {"appendInt(0x11223344)", "11223344"},
        {"appendInt(0x11223344, true)", "44332211"},
        {"appendInt(0x11223344, false, true)", "33441122"},
        {"appendInt(0x11223344, false, false, true)", "22114433"},
        {"appendInt(0x11223344, false, true, true)", "44332211"},
        {"appendInt(0x11223344, true, true)", "22114433"},
        {"appendInt64(0x0011223344556677)", "0011223344556677"},
        {"appendInt64(0x0011223344556677, false, true)", "2233001166774455"},
        {"appendInt64(0x0011223344556677, false, false, true)", "1100332255447766"},
        {"appendInt64(0x0011223344556677, true, true)", "5544776611003322"},
        {"appendFloat(1.0)", "3F800000"},
        {"appendFloat(1.0, true)", "0000803F"},
        {"appendFloat(1.0, false, true)", "00003F80"},
        {"appendFloat(1.0, false, false, true)", "803F0000"},
        {"appendUint16(0x1234, true)", "3412"},
        {"appendInt16(-2)", "FFFE"},
        {"appendUint16(70000)", "1170"},
        {"appendShort(0x0102)", "0102"},
        {"appendUInt16(0x0102)", "0102"},
        {"appendUint16([1, 2, 0x0304])", "000100020304"},
        {"appendUint16([])", ""},
        {"appendUint(0xFFFFFFFF)", "FFFFFFFF"},
        {"appendUInt32(1)", "00000001"},
        {"appendInt32(-1)", "FFFFFFFF"},
        {"appendUint64(1)", "0000000000000001"},
        {"appendUInt64(2, true)", "0200000000000000"},
        {"appendDouble(1.0)", "3FF0000000000000"},
        {"appendDouble('x')", "7FF8000000000000"},
        {"appendFloat('x')", "7FC00000"},
        {"appendInt('12')", "0000000C"},
        {"appendInt(true)", "00000001"},
        {"appendUint16(0x0102).appendInt(3)", "010200000003"},
    };
    // hex() takes the result of the call, so these rows also need the writers to return the array,
    // as chained calls do.
    for (const auto& row : rows) {
        QTest::newRow(row.call) << QString::fromLatin1(kFresh) + QStringLiteral("hex(b.") + QLatin1String(row.call)
                                       + QLatin1Char(')')
                                << QString::fromLatin1(row.bytes);
    }
    PostHost::addRow(kFive, "replace inside", "hex(b.replaceUint16(2, 0xABCD))", "0001ABCD04");
    // Four bytes from position 3 need a length of 7, so the array grows by two and the old bytes 3
    // and 4 are overwritten.
    PostHost::addRow(kFive, "replace grows", "hex(b.replaceInt(3, 1))", "00010200000001");
    // A negative position counts as 0 for replacing, whereas inserting at one changes nothing, as
    // "insert before nothing" shows.
    PostHost::addRow(kFive, "replace from a negative position", "hex(b.replaceUint16(-5, 0xABCD))", "ABCD020304");
    PostHost::addRow(kFive, "replace at the end appends", "hex(b.replaceUint16(5, 0x0102))", "00010203040102");
    // The list is written as consecutive values: two 16-bit numbers cover four bytes, and the
    // fifth stays.
    PostHost::addRow(kFive, "replace a list", "hex(b.replaceInt16(0, [1, 2]))", "0001000204");
    PostHost::addRow(kFive, "replace with flags", "hex(b.replaceUInt(0, 0x11223344, true))", "4433221104");
    PostHost::addRow(kFive, "insert before", "hex(b.insertUint16(1, 0xABCD))", "00ABCD01020304");
    PostHost::addRow(kFive, "insert before nothing", "hex(b.insertInt16(-1, 5))", "0001020304");
    // The gap at positions 2 and 3 is filled with 0x20, not with zeros, as QByteArray does when
    // inserting past its end.
    PostHost::addRow(VORN_BYTE_HELPERS, "insert past the end pads with spaces",
                       "hex(new ByteArray([1, 2]).insertUint16(4, 0x4142))", "010220204142");
    // Position 5 equals the length, so this appends; true puts the low byte first, leaving 3F at
    // the very end.
    PostHost::addRow(kFive, "insert a double", "hex(b.insertDouble(5, 1.0, true))", "0001020304000000000000F03F");
}

void tst_VornByteArrayNumbers::reads_data()
{
    PostHost::addColumns();
    const char* ffFe = "var b = new ByteArray([0xFF, 0xFE, 0, 1]); ";
    // Despite its name toShort() reads unsigned: 0xFFFE is 65534 here and -2 with toInt16().
    PostHost::addRow(ffFe, "toShort is unsigned", "list(b.toShort())", "65534,1");
    PostHost::addRow(ffFe, "toInt16 is signed", "list(b.toInt16())", "-2,1");
    // The arguments are position, count and flags, with -1 for as many values as fit. Low byte
    // first, FF FE is 0xFEFF, or -257, and 00 01 is 0x0100 = 256.
    PostHost::addRow(ffFe, "toInt16 little-endian", "list(b.toInt16(0, -1, true))", "-257,256");
    PostHost::addRow(ffFe, "aliases", "list(b.toUint16()) + '/' + list(b.toUInt16(2))", "65534,1/1");
    PostHost::addRow(ffFe, "a count", "list(b.toUint16(0, 1))", "65534");
    const char* five = "var b = new ByteArray([0, 0, 0, 0, 1]); ";
    // Bytes 1 to 4 make exactly one value. From position 2 just three bytes remain, and an
    // incomplete value is left out instead of padded.
    PostHost::addRow(five, "from position 1", "list(b.toInt(1))", "1");
    PostHost::addRow(five, "not a whole value", "b.toInt(2).length", "0");
    // The position becomes 0, so the first four zero bytes are read and the trailing 1 is left
    // over.
    PostHost::addRow(five, "negative position reads from 0", "list(b.toInt(-3))", "0");
    PostHost::addRow("var b = new ByteArray(8); ", "past the end", "b.toInt(9).length", "0");
    // Six bytes hold one whole 32-bit value, so asking for ten gives one and no error.
    PostHost::addRow("var b = new ByteArray([0, 0, 0, 7, 1, 2]); ", "a count beyond the data", "list(b.toUint(0, 10))",
                       "7");
    PostHost::addRow("var b = new ByteArray([0xFF, 0xFF, 0xFF, 0xFF]); ", "unsigned and signed 32",
                       "list(b.toUint()) + ',' + list(b.toUInt()) + ',' + list(b.toUInt32()) + ',' + list(b.toInt()) + "
                       "',' + list(b.toInt32())",
                       "4294967295,4294967295,4294967295,-1,-1");
    // A NaN keeps its place in the list as undefined, so the length still tells how many values
    // were read.
    PostHost::addRow("var b = new ByteArray([0x7F, 0xF8, 0, 0, 0, 0, 0, 0]); ", "NaN reads undefined",
                       "var r = b.toDouble(); r.length + ',' + (r[0] === undefined)", "1,true");
    PostHost::addRow("var b = new ByteArray([0x3F, 0x80, 0, 0, 0x40, 0, 0, 0]); ", "floats",
                       "list(b.toFloat()) + '/' + list(b.toFloat2()) + '/' + list(b.toFloat(4, 1))", "1,2/1,2/2");
    const char* scaled = "var b = new ByteArray([0, 0, 0, 0, 0, 1, 0xE2, 0x40]); ";
    // The last four bytes are 0x0001E240 = 123456, and the default divisor of 10000 turns that
    // into 12.3456. The third argument replaces the divisor, so 1 gives the plain integer.
    PostHost::addRow(scaled, "scaled by 10000", "list(b.toInt64d()) + ',' + list(b.toUint64d()) + ',' + "
                       "list(b.toUInt64d())", "12.3456,12.3456,12.3456");
    PostHost::addRow(scaled, "scaled by 1", "list(b.toInt64d(0, -1, 1))", "123456");
    // Native 64-bit integers reach scripts as BigInt and BigUint, exactly.
    PostHost::addRow("var b = new ByteArray([0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE]); ", "64-bit",
                       "list(b.toInt64()) + ',' + list(b.toUint64()) + ',' + list(b.toUInt64())",
                       "-2,18446744073709551614,18446744073709551614");
}

void tst_VornByteArrayNumbers::roundTrips_data()
{
    PostHost::addColumns();
    const char* types[] = {"Short", "Int16", "Uint16", "UInt16", "Int", "Uint", "UInt", "Int32", "UInt32",
                           "Int64", "Uint64", "UInt64", "Float", "Double"};
    for (const char* type : types) {
        // Narrow marks the 16-bit types. They get the little-endian flag alone, as swapping words
        // needs at least four bytes.
        const bool narrow = QByteArray(type).contains("16") || QByteArray(type) == "Short";
        const QString flags = narrow ? QStringLiteral("true") : QStringLiteral("true, true, true");
        // The prefix test picks the signed integer names for -7. "Short" gets a positive value
        // because toShort() reads unsigned, and "Uint" and "UInt" do not start with "Int".
        const QString value = QByteArray(type).startsWith("Int") ? QStringLiteral("-7") : QStringLiteral("1234");
        // %3 appears twice, so writing and reading get identical flags. The written value doubles
        // as the expected text, since list() of a single value is that value.
        const QString code = QStringLiteral("var b = new ByteArray(); b.append%1(%2, %3); "
                                            "list(b.to%1(0, -1, %3))")
                                 .arg(QLatin1String(type), value, flags);
        QTest::newRow(type) << code << value;
    }
    // 2.5 and -0.125 are exact in binary, so their text comes back unchanged without rounding.
    PostHost::addRow("float with swapped bytes", "list(new ByteArray().appendFloat(2.5, false, false, true)"
                       ".toFloat(0, -1, false, false, true))", "2.5");
    PostHost::addRow("double with swapped words", "list(new ByteArray().appendDouble(-0.125, true, true)"
                       ".toDouble(0, -1, true, true))", "-0.125");
}

void tst_VornByteArrayNumbers::swaps_data()
{
    PostHost::addColumns();
    const char* six = VORN_BYTE_HELPERS "var b = new ByteArray([1, 2, 3, 4, 5, 6]); ";
    // Only whole groups of four are handled: 1 2 3 4 becomes 2 1 4 3, while 5 and 6 stay. swap16()
    // works on pairs and so swaps them as well.
    PostHost::addRow(six, "swapBytes on groups of four", "hex(b.swapBytes())", "020104030506");
    PostHost::addRow(six, "swap16", "hex(b.swap16())", "020104030605");
    // The two words of a four-byte group change places, 1 2 3 4 to 3 4 1 2; the incomplete second
    // group is left alone.
    PostHost::addRow(six, "swapWords", "hex(b.swapWords())", "030401020506");
    PostHost::addRow(VORN_BYTE_HELPERS, "swap32 on seven bytes", "hex(new ByteArray([1, 2, 3, 4, 5, 6, 7]).swap32())",
                       "04030201050607");
    // Eight bytes are reversed and the ninth stays where it is; an array shorter than one group
    // comes back unchanged.
    PostHost::addRow(VORN_BYTE_HELPERS, "swap64", "hex(new ByteArray([1, 2, 3, 4, 5, 6, 7, 8, 9]).swap64()) + ',' + "
                       "hex(new ByteArray([1, 2, 3]).swap64())", "080706050403020109,010203");
}

// The test class is declared in a .cpp file, so the moc output for its Q_OBJECT has to be included
// here for the slots to be found.
VORN_POST_TEST_MAIN(tst_VornByteArrayNumbers)
#include "tst_vornbytearraynumbers.moc"
