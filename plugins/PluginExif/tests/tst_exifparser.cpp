/*
 * Checks ExifParser on JPEG bytes made in memory, without files. Each test builds its input with
 * ExifJpegBuilder, parses it into a record and compares the result code and single fields. For
 * tests with a matching _data function, Qt Test fills the table first and runs the test once per
 * row. Some inputs are valid files patched afterwards, and those patches rely on the builder's
 * exact layout and its little-endian default.
 */
#include <QtTest>

#include "exifjpegbuilder.h"
#include "exifparser.h"

using B = ExifJpegBuilder;

// The parser over bytes: which files it refuses with which code, and the
// value types and conversions it takes or leaves.
class tst_ExifParser : public QObject
{
    Q_OBJECT
private slots:
    void refusals_data();
    void refusals();
    void bothByteOrders_data();
    void bothByteOrders();
    void resolutionTypes_data();
    void resolutionTypes();
    void otherValueTypesLeaveTheDefault();
    void gpsNeedsExactlyThreeComponents();
    void valuesOutsideTheBlockAreLeftOut();
};

void tst_ExifParser::refusals_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("result");
    const QByteArray good = B().text(B::Image, 0x010F, "Cam").jpeg();
    // The TIFF block starts after "Exif" and two zero bytes, hence 6.
    const int tiffAt = good.indexOf("Exif") + 6;
    QByteArray badOrder = good;
    badOrder.replace(tiffAt, 2, "XX");
    QByteArray badMagic = good;
    // In little-endian order the low byte of the magic number 42 comes first, so this one byte
    // turns it into 43.
    badMagic[tiffAt + 2] = 43;
    QByteArray farDirectory = good;
    // Sets the first directory's offset to 240, while the block is only 26 bytes long: 8 of
    // header, 2 of count, 12 of entry and 4 of link.
    farDirectory.replace(tiffAt + 4, 4, QByteArray("\xF0\x00\x00\x00", 4));
    QByteArray notExif = good;
    // Same length as the original text, so the segment stays well formed and only its identifier
    // differs.
    notExif.replace(good.indexOf("Exif"), 4, "Exit");
    QTest::newRow("empty") << QByteArray() << int(ExifParser::NotJpeg);
    QTest::newRow("PNG") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << int(ExifParser::NotJpeg);
    // Drops the two bytes of the end marker; the parser refuses such a file as NotJpeg although
    // its start is right.
    QTest::newRow("no end of image") << good.left(good.size() - 2) << int(ExifParser::NotJpeg);
    QTest::newRow("no APP1") << B::jpegWithoutExif() << int(ExifParser::NoExifSegment);
    QTest::newRow("APP1 of another kind") << notExif << int(ExifParser::NoExifSegment);
    QTest::newRow("byte order") << badOrder << int(ExifParser::UnknownByteOrder);
    QTest::newRow("TIFF magic") << badMagic << int(ExifParser::CorruptExif);
    QTest::newRow("directory outside") << farDirectory << int(ExifParser::CorruptExif);
    QTest::newRow("good") << good << int(ExifParser::Parsed);
}

void tst_ExifParser::refusals()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, result);
    ExifInfo info;
    // A value set beforehand shows that parse() clears the record even when it refuses the input:
    // after a refusal make must be empty, not "left over".
    info.make = "left over";
    QCOMPARE(int(ExifParser::parse(bytes, &info)), result);
    QCOMPARE(info.make, result == ExifParser::Parsed ? QByteArray("Cam") : QByteArray());
}

void tst_ExifParser::bothByteOrders_data()
{
    QTest::addColumn<bool>("bigEndian");
    QTest::newRow("II") << false;
    QTest::newRow("MM") << true;
}

void tst_ExifParser::bothByteOrders()
{
    QFETCH(bool, bigEndian);
    ExifInfo info;
    // One file mixes values kept inside the entry with values reached by offset, since byte order
    // affects both. Tags 0xA002 and 0xA003 get different integer types on purpose: the pixel
    // dimensions are accepted as long and as short.
    const QByteArray jpeg = B(bigEndian)
                                .text(B::Image, 0x0110, "A long model name")
                                .shorts(B::Image, 0x0112, {6})
                                .longs(B::Exif, 0xA002, {4000})
                                .shorts(B::Exif, 0xA003, {3000})
                                .rationals(B::Exif, 0x829A, {{1, 250}})
                                .signedRationals(B::Exif, 0x9204, {{-2, 3}})
                                .rationals(B::Exif, 0xA432, {{24, 1}, {70, 1}, {28, 10}, {40, 10}})
                                .jpeg();
    QCOMPARE(int(ExifParser::parse(jpeg, &info)), int(ExifParser::Parsed));
    QCOMPARE(info.model, QByteArray("A long model name"));
    QCOMPARE(int(info.orientation), 6);
    QCOMPARE(info.pixelXDimension, 4000u);
    QCOMPARE(info.pixelYDimension, 3000u);
    QCOMPARE(info.exposureTime, 0.004);
    // The numerator is negative, so reading it as unsigned would give a huge positive value
    // instead of -2/3.
    QCOMPARE(info.exposureBiasValue, -2.0 / 3);
    // Tag 0xA432 holds four rationals in a row: the second, 70/1, is the longest focal length and
    // the third, 28/10, gives 2.8 as fStopMin.
    QCOMPARE(info.focalLengthMax, 70.0);
    QCOMPARE(info.fStopMin, 2.8);
}

void tst_ExifParser::resolutionTypes_data()
{
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<double>("resolution");
    QTest::addColumn<int>("unit");
    QTest::newRow("rational") << B().rationals(B::Image, 0x011A, {{300, 1}}).shorts(B::Image, 0x0128, {2}).jpeg()
                              << 300.0 << 2;
    // A zero denominator must give 0.0, not infinity or a failed parse. No unit is written in this
    // row, so 0 is the value expected for a missing one.
    QTest::newRow("zero denominator") << B().rationals(B::Image, 0x011A, {{300, 0}}).jpeg() << 0.0 << 0;
    QTest::newRow("long") << B().longs(B::Image, 0x011A, {72}).longs(B::Image, 0x0128, {3}).jpeg() << 72.0 << 3;
    // 0x60 is 96, here stored as a single byte.
    QTest::newRow("byte") << B().bytes(B::Image, 0x011A, "\x60").bytes(B::Image, 0x0128, "\x02").jpeg() << 96.0 << 2;
    // 7/2 is 3.5 and the integer field must hold 3: the fraction is cut off, not rounded.
    QTest::newRow("unit as a rational") << B().rationals(B::Image, 0x0128, {{7, 2}}).jpeg() << 0.0 << 3;
}

void tst_ExifParser::resolutionTypes()
{
    QFETCH(QByteArray, jpeg);
    QFETCH(double, resolution);
    QFETCH(int, unit);
    ExifInfo info;
    QCOMPARE(int(ExifParser::parse(jpeg, &info)), int(ExifParser::Parsed));
    QCOMPARE(info.xResolution, resolution);
    QCOMPARE(int(info.resolutionUnit), unit);
}

// Each entry here carries a type the parser does not take for that tag, such as orientation as a
// long or the maker as a short. The entry is skipped without failing the file, so the result is
// Parsed and the fields stay zero or empty.
void tst_ExifParser::otherValueTypesLeaveTheDefault()
{
    ExifInfo info;
    const QByteArray jpeg = B()
                                .longs(B::Image, 0x0112, {6})
                                .shorts(B::Image, 0x010F, {65})
                                .longs(B::Exif, 0x829D, {28})
                                .rationals(B::Exif, 0x8827, {{100, 1}})
                                .jpeg();
    QCOMPARE(int(ExifParser::parse(jpeg, &info)), int(ExifParser::Parsed));
    QCOMPARE(int(info.orientation), 0);
    QCOMPARE(info.make, QByteArray());
    QCOMPARE(info.fNumber, 0.0);
    QCOMPARE(int(info.isoSpeedRatings), 0);
}

void tst_ExifParser::gpsNeedsExactlyThreeComponents()
{
    ExifInfo info;
    const QByteArray jpeg = B()
                                .text(B::Gps, 1, "N")
                                .rationals(B::Gps, 2, {{55, 1}, {45, 1}})
                                .text(B::Gps, 3, "E")
                                .rationals(B::Gps, 4, {{37, 1}, {37, 1}, {3600, 100}})
                                .jpeg();
    QCOMPARE(int(ExifParser::parse(jpeg, &info)), int(ExifParser::Parsed));
    QCOMPARE(info.latitude.degrees, 0.0);
    QCOMPARE(info.longitude.decimal, 37.0 + 37.0 / 60 + 36.0 / 3600);
}

// A camera's offsets are outside input: one that points past the block
// loses that value only.
void tst_ExifParser::valuesOutsideTheBlockAreLeftOut()
{
    QByteArray jpeg = B().text(B::Image, 0x010F, "A long maker").shorts(B::Image, 0x0112, {3}).jpeg();
    // Finds the maker's entry by its first four bytes, tag 0x010F and type 2, both little-endian.
    const int entry = jpeg.indexOf(QByteArray("\x0F\x01\x02\x00", 4));
    // Without this check a failed search, giving -1, would patch bytes at the start of the file
    // instead.
    QVERIFY(entry > 0);
    // Skips tag, type and count (2 + 2 + 4 bytes) to reach the offset. The 13-byte text is too
    // long for the entry, so these four bytes are an offset and not the text. 0x7FFFFFFF is the
    // largest signed 32-bit number, so adding the length to it would overflow an int.
    jpeg.replace(entry + 8, 4, QByteArray("\xFF\xFF\xFF\x7F", 4));
    ExifInfo info;
    QCOMPARE(int(ExifParser::parse(jpeg, &info)), int(ExifParser::Parsed));
    QCOMPARE(info.make, QByteArray());
    // The next entry is still read, which shows that parsing goes on after the bad offset.
    QCOMPARE(int(info.orientation), 3);
}

// Runs without an application object, which neither the parser nor the builder needs.
QTEST_APPLESS_MAIN(tst_ExifParser)
#include "tst_exifparser.moc"
