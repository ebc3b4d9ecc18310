/*
 * Feeds fixed byte patterns to the static functions of VornExtention and compares the results with
 * known check values, with log lines or with a second way of computing the same thing. Qt Test
 * pairs a slot ending in _data, which fills a table, with the slot of the same name, which runs
 * once per row and fetches its columns. The CRC tests go through crcOf(), so one table of routine
 * names can drive several routines. init() resets the log threshold and marks the log before a row
 * runs, and the checks for present or absent log lines rely on that.
 */
#include <QtTest>

#include "loglines.h"
#include "vornchecksums.h"
#include "vornextention.h"

// Checksums, digests and compression as other classes and scripts call them.
class tst_VornChecksums : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void checkValues_data();
    void checkValues();
    void noData_data();
    void noData();
    void lengthCoversLeadingBytes_data();
    void lengthCoversLeadingBytes();
    void negativeLengthIsLogged_data();
    void negativeLengthIsLogged();
    void polynomOfTheCaller();
    void lrc_data();
    void lrc();
    void asciiSum_data();
    void asciiSum();
    void elemer_data();
    void elemer();
    void digests_data();
    void digests();
    void escape();
    void zipRoundTrip_data();
    void zipRoundTrip();
    void zipOfNothing();
    void unzRefusesCorruptInput();
    void zipInPlace();
    void statisticsOnlyAboveSeven();

private:
    // The checks that lines() is empty hold just because init() marks this log before the row
    // starts.
    LogLines m_log;
};

namespace {

const QByteArray kDigits("123456789");

// Turns the routine name of a table row into a call. A len of 0 stands for the whole data, and
// callers convert the returned QVariant to bytes.
QVariant crcOf(const QString& routine, const QVariant& data, int len)
{
    if (routine == QLatin1String("crc16"))
        return VornExtention::crc16(data, len);
    if (routine == QLatin1String("crc16_ccitt"))
        return VornExtention::crc16_ccitt(data, len);
    if (routine == QLatin1String("crc16_ccitt2"))
        return VornExtention::crc16_ccitt2(data, len);
    if (routine == QLatin1String("crc32"))
        return VornExtention::crc32(data, len);
    // A name that matches none of the above also ends here, so a misspelt name in a table would
    // run csPolimaster instead of failing by itself.
    return VornExtention::csPolimaster(data, len);
}

// The ten bytes differ from one another, so a prefix of the wrong length is a visibly different
// input for a checksum.
QByteArray tenBytes()
{
    return QByteArray::fromHex("00112233445566778899");
}

} // namespace

// Qt Test calls this before each test function and again before each data row, so a threshold
// raised by statisticsOnlyAboveSeven() does not leak into another test.
void tst_VornChecksums::init()
{
    setLogThreshold(2);
    m_log.mark();
}

// The published check values of each variant, least significant byte first.
void tst_VornChecksums::checkValues_data()
{
    QTest::addColumn<QString>("routine");
    QTest::addColumn<QByteArray>("crc");
    QTest::newRow("CRC-16/MODBUS 0x4B37") << "crc16" << QByteArray::fromHex("374b");
    QTest::newRow("CRC-16/CCITT-FALSE 0x29B1") << "crc16_ccitt" << QByteArray::fromHex("b129");
    // Called without a polynom, this routine must give the same bytes as crc16_ccitt in the row
    // above.
    QTest::newRow("bitwise CCITT, default polynom") << "crc16_ccitt2" << QByteArray::fromHex("b129");
    QTest::newRow("CRC-32/JAMCRC 0x340BC6D9") << "crc32" << QByteArray::fromHex("d9c60b34");
    QTest::newRow("CRC-16/X-25 0x906E") << "csPolimaster" << QByteArray::fromHex("6e90");
}

void tst_VornChecksums::checkValues()
{
    QFETCH(QString, routine);
    QFETCH(QByteArray, crc);
    QCOMPARE(crcOf(routine, kDigits, 0).toByteArray().toHex(), crc.toHex());
    // The same nine characters as text, and then as a list of their codes 49 to 57, must reach the
    // checksum as the same bytes as the byte array did.
    QCOMPARE(crcOf(routine, QString::fromLatin1(kDigits), 0).toByteArray().toHex(), crc.toHex());
    QCOMPARE(crcOf(routine, QVariantList{49, 50, 51, 52, 53, 54, 55, 56, 57}, 0).toByteArray().toHex(), crc.toHex());
}

void tst_VornChecksums::noData_data()
{
    QTest::addColumn<QString>("routine");
    QTest::addColumn<QVariant>("data");
    QTest::addColumn<QByteArray>("crc");
    // With no bytes to process the start value of the register comes out: ffff or ffffffff. The
    // X-25 variant inverts its result at the end, so its row expects 0xFFFF ^ 0xFFFF = 0000.
    QTest::newRow("crc16 empty") << "crc16" << QVariant(QByteArray()) << QByteArray::fromHex("ffff");
    QTest::newRow("crc16_ccitt empty") << "crc16_ccitt" << QVariant(QByteArray()) << QByteArray::fromHex("ffff");
    QTest::newRow("crc32 empty") << "crc32" << QVariant(QByteArray()) << QByteArray::fromHex("ffffffff");
    QTest::newRow("csPolimaster empty") << "csPolimaster" << QVariant(QByteArray()) << QByteArray::fromHex("0000");
    // A boolean is not taken as data. The result equals that of empty input, so a caller cannot
    // tell the two apart by the checksum alone.
    QTest::newRow("crc16 of a refused kind") << "crc16" << QVariant(true) << QByteArray::fromHex("ffff");
    QTest::newRow("crc32 of undefined") << "crc32" << QVariant() << QByteArray::fromHex("ffffffff");
}

void tst_VornChecksums::noData()
{
    QFETCH(QString, routine);
    QFETCH(QVariant, data);
    QFETCH(QByteArray, crc);
    QCOMPARE(crcOf(routine, data, 0).toByteArray().toHex(), crc.toHex());
}

// len is what the caller passes, and covered is how many leading bytes must then enter the
// checksum. A len of 50 over ten bytes is cut to 10 and is no error.
void tst_VornChecksums::lengthCoversLeadingBytes_data()
{
    QTest::addColumn<int>("len");
    QTest::addColumn<int>("covered");
    QTest::newRow("three of ten") << 3 << 3;
    QTest::newRow("zero means all") << 0 << 10;
    QTest::newRow("beyond the data means all") << 50 << 10;
    QTest::newRow("exactly the size") << 10 << 10;
}

void tst_VornChecksums::lengthCoversLeadingBytes()
{
    QFETCH(int, len);
    QFETCH(int, covered);
    for (const char* routine : {"crc16", "crc16_ccitt", "crc16_ccitt2", "crc32", "csPolimaster"}) {
        // The right side cuts the data beforehand and passes 0, a form whose results checkValues()
        // pins to known values.
        QCOMPARE(crcOf(QLatin1String(routine), tenBytes(), len),
                 crcOf(QLatin1String(routine), tenBytes().left(covered), 0));
    }
}

void tst_VornChecksums::negativeLengthIsLogged_data()
{
    QTest::addColumn<QString>("routine");
    QTest::addColumn<QByteArray>("crc");
    QTest::newRow("crc16") << "crc16" << QByteArray::fromHex("ffff");
    QTest::newRow("crc32") << "crc32" << QByteArray::fromHex("ffffffff");
    QTest::newRow("csPolimaster") << "csPolimaster" << QByteArray::fromHex("0000");
}

// A negative length yields the checksum of empty data instead of a failure, so the log line is the
// sign that the argument was refused.
void tst_VornChecksums::negativeLengthIsLogged()
{
    QFETCH(QString, routine);
    QFETCH(QByteArray, crc);
    QCOMPARE(crcOf(routine, tenBytes(), -1).toByteArray().toHex(), crc.toHex());
    // The logged line must carry the refused value, -1, next to the source file name.
    QVERIFY(m_log.has(QStringLiteral(" -1 vornextention.cpp")));
    QVERIFY2(m_log.has(routine, QStringLiteral("len только положительное число")), qPrintable(m_log.dump()));
}

// The expected text e7ae is the check value 0xAEE7 with its low byte first, the same byte order as
// in checkValues_data().
void tst_VornChecksums::polynomOfTheCaller()
{
    // CRC-16/CMS: the same register, most significant bit first, over 0x8005.
    QCOMPARE(VornExtention::crc16_ccitt2(kDigits, 0, 0x8005).toByteArray().toHex(), QByteArray("e7ae"));
    QCOMPARE(VornChecksums::crc16CcittPolynom(kDigits, kDigits.size(), VornChecksums::kCcittPolynom),
             VornChecksums::crc16Ccitt(kDigits, kDigits.size()));
}

// Each byte has a bit of its own, so the result shows which bytes took part. len is an end
// position counted from the start of the data, not a count from off: len 4 with off 1 covers 0x02,
// 0x04 and 0x08, which gives 0x0E.
void tst_VornChecksums::lrc_data()
{
    QTest::addColumn<int>("len");
    QTest::addColumn<int>("off");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("logged");
    // Bytes 0x01 0x02 0x04 0x08 0x10 0x20.
    QTest::newRow("all bytes") << 0 << 0 << 0x3F << QString();
    QTest::newRow("bytes 1 to 3") << 4 << 1 << 0x0E << QString();
    // len 99 is cut to the six bytes present; from offset 2 on, 0x04, 0x08, 0x10 and 0x20 give
    // 0x3C.
    QTest::newRow("length beyond the data") << 99 << 2 << 0x3C << QString();
    QTest::newRow("offset beyond the data") << 0 << 99 << 0 << QString();
    QTest::newRow("empty range") << 3 << 3 << 0 << QString();
    // The range would be 2 - 5 = -3 bytes long, which is refused and logged, whereas the empty
    // range above gives 0 without a log line.
    QTest::newRow("length before offset") << 2 << 5 << 0 << "len - off только положительное число";
    QTest::newRow("negative length") << -1 << 0 << 0 << "len только положительное число";
    QTest::newRow("negative offset") << 0 << -1 << 0 << "off только положительное число";
}

void tst_VornChecksums::lrc()
{
    QFETCH(int, len);
    QFETCH(int, off);
    QFETCH(int, result);
    QFETCH(QString, logged);
    QCOMPARE(int(VornExtention::crcLRC(QByteArray::fromHex("010204081020"), len, off)), result);
    // An empty text in the column demands complete silence in the log, not just the absence of one
    // message.
    if (logged.isEmpty())
        QVERIFY(m_log.lines().isEmpty());
    else
        QVERIFY2(m_log.has(QStringLiteral("crcLRC"), logged), qPrintable(m_log.dump()));
}

// The result is the low byte of the sum, so 0x190 becomes 90. It is two hex digits as text, or a
// number when a true flag is given; flag and length may come in either order.
void tst_VornChecksums::asciiSum_data()
{
    QTest::addColumn<QVariant>("vlen");
    QTest::addColumn<QVariant>("vnumb");
    QTest::addColumn<QVariant>("result");
    QTest::addColumn<bool>("logged");
    // Bytes 0x10 0x20 0x30 0x40 0xF0: all of them sum to 0x190.
    QTest::newRow("whole data as text") << QVariant() << QVariant() << QVariant("90") << false;
    // A negative length counts back from the end: 5 - 2 = 3 bytes, and 0x10 + 0x20 + 0x30 = 0x60.
    QTest::newRow("last two left out") << QVariant(-2) << QVariant() << QVariant("60") << false;
    // 5 - 5 = 0, and a length of 0 means the whole data. One step further, -6 leaves -1, which is
    // refused and logged.
    QTest::newRow("minus the size is all") << QVariant(-5) << QVariant() << QVariant("90") << false;
    QTest::newRow("beyond the size from the end") << QVariant(-6) << QVariant() << QVariant("00") << true;
    QTest::newRow("flag first") << QVariant(true) << QVariant() << QVariant(0x90) << false;
    QTest::newRow("length then flag") << QVariant(0) << QVariant(true) << QVariant(0x90) << false;
    QTest::newRow("flag then length") << QVariant(true) << QVariant(3) << QVariant(0x60) << false;
    QTest::newRow("length beyond the data") << QVariant(50) << QVariant() << QVariant("90") << false;
    QTest::newRow("other kinds are ignored") << QVariant("x") << QVariant(QByteArray("y")) << QVariant("90") << false;
}

void tst_VornChecksums::asciiSum()
{
    QFETCH(QVariant, vlen);
    QFETCH(QVariant, vnumb);
    QFETCH(QVariant, result);
    QFETCH(bool, logged);
    const QVariant sum = VornExtention::csAscii(QByteArray::fromHex("10203040f0"), vlen, vnumb);
    // Types are compared first because QVariant equality may convert one side, which could let a
    // text pass for a number.
    QCOMPARE(sum.userType(), result.userType());
    QCOMPARE(sum, result);
    QCOMPARE(m_log.has(QStringLiteral("csAscii"), QStringLiteral("len только положительное число")), logged);
    // Without data the result is zero, but it keeps the type the flag asked for.
    QCOMPARE(VornExtention::csAscii(QByteArray(), vlen, vnumb),
             result.userType() == QMetaType::QString ? QVariant("00") : QVariant(0));
}

// The value comes back as a number, not as bytes, and matches the CRC-16/MODBUS row of
// checkValues_data().
void tst_VornChecksums::elemer_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("crc");
    QTest::newRow("check value") << "123456789" << 0x4B37;
    QTest::newRow("empty") << "" << 0xFFFF;
}

void tst_VornChecksums::elemer()
{
    QFETCH(QString, text);
    QFETCH(int, crc);
    QCOMPARE(int(VornExtention::csElemer(text)), crc);
}

void tst_VornChecksums::digests_data()
{
    QTest::addColumn<QString>("algorithm");
    QTest::addColumn<QString>("digest");
    QTest::newRow("md4") << "md4" << "2ae523785d0caf4d2fb557c12016185c";
    QTest::newRow("md5") << "md5" << "25f9e794323b453885f5181f1b624d0b";
    QTest::newRow("sha1") << "sha1" << "f7c3bc1d808e04732adf679965ccc34ca7ae3441";
}

void tst_VornChecksums::digests()
{
    QFETCH(QString, algorithm);
    QFETCH(QString, digest);
    QString result;
    // Calling by name also checks the signature: invokeMethod() returns false if no invokable
    // method takes a QVariant and returns a QString.
    QVERIFY(QMetaObject::invokeMethod(VornExtention::instance(), algorithm.toLatin1().constData(),
                                      Q_RETURN_ARG(QString, result), Q_ARG(QVariant, QVariant(kDigits))));
    QCOMPARE(result, digest);
    // A value the copier refuses hashes as empty input.
    QVERIFY(QMetaObject::invokeMethod(VornExtention::instance(), algorithm.toLatin1().constData(),
                                      Q_RETURN_ARG(QString, result), Q_ARG(QVariant, QVariant(2.5))));
    // digest is reused here for the hash of empty input, so the comparison with the table value
    // has to come before this call.
    QVERIFY(QMetaObject::invokeMethod(VornExtention::instance(), algorithm.toLatin1().constData(),
                                      Q_RETURN_ARG(QString, digest), Q_ARG(QVariant, QVariant(QByteArray()))));
    QCOMPARE(result, digest);
}

// An ampersand that belongs to a produced entity must not be escaped again, or &lt; would turn
// into &amp;lt;.
void tst_VornChecksums::escape()
{
    QCOMPARE(VornExtention::escape(QStringLiteral("<a href=\"x\">&</a>")),
             QStringLiteral("&lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;"));
}

// Level -1 selects the default of zlib and 0 stores without compressing; both must unpack like the
// others.
void tst_VornChecksums::zipRoundTrip_data()
{
    QTest::addColumn<int>("level");
    for (int level = -1; level <= 9; ++level)
        QTest::newRow(qPrintable(QStringLiteral("level %1").arg(level))) << level;
}

void tst_VornChecksums::zipRoundTrip()
{
    QFETCH(int, level);
    const QByteArray data = QByteArray("abcabcabc").repeated(100);
    QByteArray packed;
    VornExtention::zip(data, packed, level);
    // Packed data starts with the unpacked size as four bytes, high byte first: 9 * 100 = 900 =
    // 0x384. The zlib stream begins at byte 4.
    QCOMPARE(packed.left(4), QByteArray::fromHex("00000384"));
    QCOMPARE(quint8(packed.at(4)) & 0x0F, 8);  // zlib: deflate
    QByteArray unpacked;
    QVERIFY(VornExtention::unz(packed, unpacked));
    QCOMPARE(unpacked, data);
}

// The buffers start with junk to show that old content is replaced. unz() returns false for packed
// empty data too, so false alone does not mean corrupt input.
void tst_VornChecksums::zipOfNothing()
{
    QByteArray packed("junk");
    VornExtention::zip(QByteArray(), packed, -1);
    QCOMPARE(packed, QByteArray(4, '\0'));
    QByteArray unpacked("junk");
    QVERIFY(!VornExtention::unz(packed, unpacked));
    QVERIFY(unpacked.isEmpty());
}

void tst_VornChecksums::unzRefusesCorruptInput()
{
    QByteArray packed;
    VornExtention::zip(QByteArray("some text to pack"), packed, 9);
    // Byte 8 lies behind the four size bytes and the two header bytes of zlib, so the damage hits
    // the compressed stream.
    packed[8] = char(packed.at(8) ^ 0x55);
    QByteArray unpacked;
    // The expected warning must be announced before the call; the test also fails if it does not
    // appear.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("qUncompress")));
    QVERIFY(!VornExtention::unz(packed, unpacked));
}

// Source and target are the same object, so neither call may clear or overwrite the target before
// it has finished reading the source.
void tst_VornChecksums::zipInPlace()
{
    const QByteArray data = QByteArray("0123456789").repeated(20);
    QByteArray buffer = data;
    VornExtention::zip(buffer, buffer, 9);
    QVERIFY(buffer != data);
    QVERIFY(VornExtention::unz(buffer, buffer));
    QCOMPARE(buffer, data);
}

void tst_VornChecksums::statisticsOnlyAboveSeven()
{
    QByteArray packed;
    QByteArray unpacked;
    // Threshold 7 must keep both calls silent, and 8 must let their statistics through. The silent
    // half runs first, while the log is still empty.
    setLogThreshold(7);
    VornExtention::zip(QByteArray(400, 'a'), packed, 9);
    VornExtention::unz(packed, unpacked);
    QVERIFY(m_log.lines().isEmpty());
    setLogThreshold(8);
    VornExtention::zip(QByteArray(400, 'a'), packed, 9);
    VornExtention::unz(packed, unpacked);
    // Sizes are padded to four places, hence the blank before 400. The text stops at eko=, so the
    // ratio itself is not pinned.
    QVERIFY2(m_log.has(QStringLiteral("zip"), QStringLiteral("zip in= 400\tout=%1\teko=").arg(packed.size(), 4)),
             qPrintable(m_log.dump()));
    QVERIFY(m_log.has(QStringLiteral("unz"), QStringLiteral("unz in=%1\tout= 400\teko=").arg(packed.size(), 4)));
}

QTEST_GUILESS_MAIN(tst_VornChecksums)
#include "tst_vornchecksums.moc"
