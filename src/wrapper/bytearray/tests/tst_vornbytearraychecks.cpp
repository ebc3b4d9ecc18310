/*
 * Checks the digest, checksum, cipher and compression results of ByteArray by running short
 * scripts in a script post and comparing their text with known answers. The _data slots fill
 * tables of script and expected text, and the slots of the same name hand the current row to
 * compareRow(). The same input goes through both jsext's functions and ByteArray's own methods, so
 * the two tables pin the same values. The last test works without a table because it also looks
 * into the log.
 */
#include <QtTest>

#include "bytescript.h"
#include "posthost.h"

// The checksums, digests, cipher and compression of ByteArray.
class tst_VornByteArrayChecks : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls init() and cleanup() around each data row, not just around each slot, so a row
    // runs in a post started for it. A failed QVERIFY here keeps that row from running.
    void init()
    {
        setLogThreshold(0);
        QVERIFY(m_post.startScriptPost(QStringLiteral("typed"), PostHost::kScriptHelpers));
    }
    void cleanup() { m_post.stop(); }
    void checksums_data();
    void checksums() { m_post.compareRow(); }
    void digests_data();
    void digests() { m_post.compareRow(); }
    void compression_data();
    void compression() { m_post.compareRow(); }
    void cipher_data();
    void cipher() { m_post.compareRow(); }
    void jsextRoutines_data();
    void jsextRoutines() { m_post.compareRow(); }
    void shortFrameIsLogged();

private:
    PostHost m_post;
};

namespace {

// A prefix for rows: the hex() and s() helpers, then b. The digits 1 to 9 are the customary check
// input for CRCs, so the results can be compared with published check values.
const char kDigits[] = VORN_BYTE_HELPERS "var b = new ByteArray('123456789'); ";

} // namespace

// jsext's routines read a ByteArray's own bytes: no more, no fewer, in order,
// whatever other properties the object has.
void tst_VornByteArrayChecks::jsextRoutines_data()
{
    PostHost::addColumns();
    // The CRC comes back as bytes, low byte first: 0x4B37 reads "374B". The second call takes in
    // the first three bytes alone.
    PostHost::addRow(kDigits, "crc16", "hex(jsext.crc16(b)) + ',' + hex(jsext.crc16(b, 3))", "374B,757A");
    PostHost::addRow(kDigits, "crc16 of an object with other properties", "b.tag = 'x'; hex(jsext.crc16(b))",
                       "374B");
    PostHost::addRow(kDigits, "crc16_ccitt and crc16_ccitt2",
                       "hex(jsext.crc16_ccitt(b)) + ',' + hex(jsext.crc16_ccitt2(b, 0, 0x1021))", "B129,B129");
    PostHost::addRow(kDigits, "crc32", "hex(jsext.crc32(b))", "D9C60B34");
    PostHost::addRow(kDigits, "csPolimaster", "hex(jsext.csPolimaster(b))", "6E90");
    PostHost::addRow(kDigits, "digests", "jsext.md5(b) + ',' + jsext.sha1(b)",
                       "25f9e794323b453885f5181f1b624d0b,f7c3bc1d808e04732adf679965ccc34ca7ae3441");
    PostHost::addRow(kDigits, "Base64 both ways",
                       "var t = jsext.toBase64(b); t + ',' + s(jsext.fromBase64ByteArr(new ByteArray(t)))",
                       "MTIzNDU2Nzg5,123456789");
    // The zero in front shows that reading goes by length and does not end at a zero byte; 255 and
    // 128 show that bytes are taken as unsigned.
    PostHost::addRow(VORN_BYTE_HELPERS, "zero and high bytes",
                       "var z = new ByteArray([0, 255, 128]); hex(jsext.crc16(z)) + ',' + jsext.printHex(z)",
                       "3190,0x00 0xFF 0x80");
    // Big-endian is the default: 1, 2 gives 0x0102 = 258. With true the low byte comes first:
    // 0x0201 = 513. toUint16() returns a list, whose commas appear inside the '/' separated text.
    PostHost::addRow("var w = new ByteArray([1, 2, 3, 4]); ", "numbers",
                       "[jsext.toUint16(w), jsext.toUint16(w, true), jsext.toInt(w), jsext.toInt32(w, true)].join('/')",
                       "258,772/513,1027/16909060/67305985");
    PostHost::addRow("var f = new ByteArray([0, 0, 0x80, 0x3F]); ", "floats",
                       "jsext.toFloat(f, true) + ',' + jsext.toFloat2(f, true)", "1,1");
    // The input bytes are separate bits, so the result tells which bytes took part: 15 is all
    // four, 3 the first two. csAscii() gives two hex digits as text, or a number when passed true.
    PostHost::addRow("var l = new ByteArray([1, 2, 4, 8]); ", "crcLRC and csAscii",
                       "jsext.crcLRC(l) + ',' + jsext.crcLRC(l, 2) + ',' + jsext.csAscii(l) + ',' + jsext.csAscii(l, true)",
                       "15,3,0F,15");
    // Text and plain arrays remain valid arguments; 49 and 50 are the codes of '1' and '2', hence
    // the Base64 of "12".
    PostHost::addRow("any other value as before", "jsext.toBase64('123') + ',' + jsext.toBase64([49, 50])", "MTIz,MTI=");
}

void tst_VornByteArrayChecks::checksums_data()
{
    PostHost::addColumns();
    PostHost::addRow(kDigits, "crc16", "hex(b.crc16())", "374B");
    PostHost::addRow(kDigits, "crc16_ccitt", "hex(b.crc16_ccitt())", "B129");
    PostHost::addRow(kDigits, "crc16_ccitt2", "hex(b.crc16_ccitt2()) + ',' + hex(b.crc16_ccitt2(0, 0x1021))",
                       "B129,B129");
    // Shows that the polynomial argument has an effect; with 0x1021 the two methods agree, as the
    // row before has it.
    PostHost::addRow(kDigits, "crc16_ccitt2 with another polynomial", "b.crc16_ccitt2(0, 0x8005).equals(b.crc16_ccitt())",
                       "false");
    PostHost::addRow(kDigits, "crc32", "hex(b.crc32())", "D9C60B34");
    PostHost::addRow(kDigits, "csPolimaster", "hex(b.csPolimaster())", "6E90");
    // 19255 is 0x4B37, the crc16 value of the same digits, here returned as a number and not as
    // bytes.
    PostHost::addRow(kDigits, "csElemer", "b.csElemer()", "19255");
    // A length past the end is cut to the data: 100 on nine bytes equals the call without a
    // length.
    PostHost::addRow(kDigits, "a length", "b.crc16(3).equals(new ByteArray('123').crc16()) + ',' + "
                       "b.crc16(100).equals(b.crc16())", "true,true");
    // A negative length counts as no data here, so the results are the same starting values that
    // the empty array gives in the next row.
    PostHost::addRow(kDigits, "a negative length", "hex(b.crc16(-1)) + ',' + hex(b.crc32(-1)) + ',' + "
                       "hex(b.csPolimaster(-1))", "FFFF,FFFFFFFF,0000");
    PostHost::addRow(VORN_BYTE_HELPERS, "empty data", "var e = new ByteArray(); [hex(e.crc16()), hex(e.crc32()), "
                       "hex(e.csPolimaster()), e.crcLRC(), e.csAscii(), e.csElemer()].join()",
                       "FFFF,FFFFFFFF,0000,0,00,65535");
    // The first argument is an exclusive end, with 0 for the end of the data, and the second is
    // the start. (3, 1) covers 2 and 4, giving 6; a count of three from there would give 14. (1,
    // 2) covers nothing.
    PostHost::addRow("var b = new ByteArray([1, 2, 4, 8]); ", "crcLRC", "b.crcLRC(0, 2) + ',' + b.crcLRC(3, 1) + ',' + "
                       "b.crcLRC(1, 2) + ',' + b.crcLRC()", "12,6,0,15");
    // The sum wraps at a byte: 0xFF + 2 = 257 leaves 1. The length and the flag may come in either
    // order. Unlike in crc16(), a length of -1 drops the last byte, leaving 0xFF.
    PostHost::addRow("var b = new ByteArray([0xFF, 2]); ", "csAscii",
                       "[b.csAscii(), b.csAscii(true), b.csAscii(1, true), b.csAscii(true, 1), b.csAscii(-1)].join()",
                       "01,1,255,255,FF");
    // The 0x33 after the zero byte must not change the result.
    PostHost::addRow("csElemer stops at zero", "new ByteArray([0x31, 0x32, 0, 0x33]).csElemer() == "
                       "new ByteArray([0x31, 0x32]).csElemer()", "true");
    // The first check has to be stored in ok before f[2] is overwritten, as both outcomes are
    // joined afterwards.
    PostHost::addRow(kDigits, "a frame with its crc passes",
                       "var f = new ByteArray(b); f.append(b.crc16()); var ok = f.crc16check(); f[2] = 0; "
                       "ok + ',' + f.crc16check()", "true,false");
    // The frame holds 5 data bytes, 2 CRC bytes and 'zz', nine in all. The length counts the data
    // before the CRC, and a negative one is taken from the end: -4 means 5 again, while -2 means 7
    // and compares 'zz' as the CRC.
    PostHost::addRow(kDigits, "crc16check of a length",
                       "var f = new ByteArray('12345'); f.append(f.crc16()); f.append('zz'); "
                       "f.crc16check(5) + ',' + f.crc16check(-4) + ',' + f.crc16check(-2)", "true,true,false");
    PostHost::addRow("jsext and ByteArray agree", "var b = new ByteArray('123456789'); "
                       "jsext.crc16(b).equals(b.crc16()) + ',' + (jsext.crcLRC(b) == b.crcLRC())", "true,true");
}

void tst_VornByteArrayChecks::digests_data()
{
    PostHost::addColumns();
    PostHost::addRow("md5 of nothing", "new ByteArray().md5()", "d41d8cd98f00b204e9800998ecf8427e");
    PostHost::addRow("sha256 of the argument alone", "new ByteArray().sha256('abc')",
                       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // The argument is hashed ahead of the array's own bytes: 'ab' then 'c' equals 'abc'.
    PostHost::addRow("the argument goes first", "new ByteArray('c').md5('ab') == new ByteArray('abc').md5()", "true");
    // Digests are hex text, two characters per byte, so the 16 bytes of md5 have length 32.
    PostHost::addRow(kDigits, "lengths", "[b.md4().length, b.md5().length, b.sha1().length, b.sha224().length, "
                       "b.sha256().length, b.sha384().length, b.sha512().length].join()", "32,32,40,56,64,96,128");
    PostHost::addRow(kDigits, "sha1", "b.sha1()", "f7c3bc1d808e04732adf679965ccc34ca7ae3441");
}

void tst_VornByteArrayChecks::compression_data()
{
    PostHost::addColumns();
    // The data is 600 bytes repeating with a period of 7 values, so it must shrink at every level
    // tried. That includes 0, which plain zlib would store uncompressed; the "level 0 is level 1"
    // row gives the reason it shrinks.
    for (int level = 0; level <= 9; ++level) {
        const QByteArray tag = "level " + QByteArray::number(level);
        QTest::newRow(tag.constData())
            << QStringLiteral("var b = new ByteArray(); for (var i = 0; i < 300; ++i) b.appendUint16(i % 7); "
                              "var z = b.zip(%1); (z instanceof ByteArray) + ',' + (z.length < b.length) + ',' + "
                              "z.unz().equals(b)")
                   .arg(level)
            << QStringLiteral("true,true,true");
    }
    // 0x78 is the first byte of a usual zlib header. Finding it at the very start rules out the
    // four-byte length that qCompress() puts before its stream.
    PostHost::addRow(VORN_BYTE_HELPERS, "a plain zlib stream", "hex(new ByteArray('a').zip().left(1))", "78");
    PostHost::addRow("level 0 is level 1", "var b = new ByteArray('aaaaaaaaaaabbbbbbbbb'); b.zip(0).equals(b.zip(1))",
                       "true");
    PostHost::addRow("the default level", "var b = new ByteArray('abcabcabc'); b.zip('x').equals(b.zip())", "true");
    // Empty input zips to empty, but unz() of it reports failure with false instead of a
    // ByteArray.
    PostHost::addRow("nothing", "new ByteArray().zip().length + ',' + new ByteArray().unz()", "0,false");
    PostHost::addRow("not a stream", "new ByteArray('garbage').unz()", "false");
    // Equal bytes compress to a tiny stream, so unz() has to cope with output far larger than its
    // input.
    PostHost::addRow("large output", "var b = new ByteArray(60000); b.fill(65); b.zip().unz().length", "60000");
}

void tst_VornByteArrayChecks::cipher_data()
{
    PostHost::addColumns();
    // The 11 bytes are padded to whole 16-byte blocks, and decrypt() has to take the padding off
    // again. The last part shows that encrypt() leaves b itself unchanged.
    PostHost::addRow("round trip", "var b = new ByteArray('secret text'); var e = b.encrypt('pw'); "
                       "(e instanceof ByteArray) + ',' + (e.length % 16) + ',' + e.decrypt('pw').equals(b) + ',' + "
                       "b.toLatin1String()", "true,0,true,secret text");
    // 20 is not a multiple of 16, so decrypt() refuses and returns something other than a
    // ByteArray.
    PostHost::addRow("a short block", "var r = new ByteArray(20).decrypt('pw'); (r instanceof ByteArray)", "false");
    // A wrong password may be refused or may yield other bytes; the row accepts both and rules out
    // just the original text.
    PostHost::addRow("another password", "var e = new ByteArray('secret text').encrypt('pw'); "
                       "var r = e.decrypt('other'); !(r instanceof ByteArray) || !r.equals('secret text')", "true");
}

void tst_VornByteArrayChecks::shortFrameIsLogged()
{
    // The mark is set before the script runs, so that logSince() covers the message written by the
    // failed check.
    m_post.markLog();
    QCOMPARE(m_post.text(QStringLiteral("new ByteArray(6).crc16check()")), QStringLiteral("false"));
    QVERIFY(m_post.logSince().contains(QStringLiteral("не достаточно данных для расчета")));
}

VORN_POST_TEST_MAIN(tst_VornByteArrayChecks)
#include "tst_vornbytearraychecks.moc"
