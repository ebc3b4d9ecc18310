/*
 * Declares the object whose public slots scripts call by name through Qt's meta-object system,
 * along with zip and unz, which are for C++ callers only. Trailing arguments with defaults may be
 * left out in scripts too, since moc records a shorter signature for each of them. Several slots
 * are second spellings that forward to one reader, so the behaviour of such a group is changed in
 * a single place. Renaming a slot or reordering its parameters changes what existing scripts see.
 */
#ifndef VORNEXTENTION_H
#define VORNEXTENTION_H

#include <QObject>
#include <QScriptValue>
#include <QStringList>
#include <QVariant>

#include "vornchecksums.h"

class QScriptEngine;

// The scripts' `jsext`: conversions, checksums, digests and text forms of
// values. One object per process is published into every engine; its slots
// are static and keep no state, so engines of any thread call them at once.
// The work is done by VornChecksums, VornByteNumbers, VornTextWriter and
// VornValueFormat, which the host's other classes call directly.
class VornExtention : public QObject
{
    Q_OBJECT

public:
    // The first call builds the object. It belongs to the process, so callers must not delete it.
    static VornExtention* instance();
    // Sets the global `jsext` of an engine.
    static void registerGlobal(QScriptEngine* engine);

    // Qt's container: a 4-byte big-endian length and a zlib stream. `in`
    // and `out` may be the same array.
    static void zip(const QByteArray& in, QByteArray& out, int level);
    // False when nothing came out.
    static bool unz(const QByteArray& in, QByteArray& out);

public slots:
    // `objOnly` matters only while `all` is false. With `all` set, functions and names that start
    // with two underscores are listed too.
    static QStringList keys(QScriptValue obj, bool objOnly = true, bool all = false);
    // The second argument is accepted and ignored, but a caller that wants to set `cnt` still has
    // to fill its place.
    static QString stringify(QVariant variant, QVariant a = QVariant(), uint cnt = 0);
    // With `req` set this writes the same JSON form as stringify, otherwise a script expression.
    // The default of `cnt` is 4 here and 0 there.
    static QString objToString(QVariant variant, bool req = false, uint cnt = 4);
    static QString intFormat(int a, int fieldWidth = 0, int base = 10, QString fillChar = QString());
    static QString uintFormat(int a, int fieldWidth = 0, int base = 10, QString fillChar = QString());
    static QString realFormat(double a, int fieldWidth = 0, QString format = QStringLiteral("g"), int precision = -1,
                              QString fillChar = QString());
    static QString toBase64(QVariant data);
    static QString fromBase64Str(QVariant str);
    // Gives the decoded bytes as a byte array; fromBase64Str makes a text of them.
    static QVariant fromBase64ByteArr(QVariant arr);
    static QVariant fromBase64Arr(QVariant str);
    static qlonglong fromBase64ToObj(QVariant str, QObject* object);
    static int get_type(QVariant var);
    static QString format(QString format, QVariant var);
    static QVariantList toShort(QVariant array, bool toLittleEndian = false);
    static QVariantList toInt16(QVariant array, bool toLittleEndian = false);
    // Both spellings run toShort, so a refusal is logged under the name toShort and not under the
    // one the script used. The other forwarding slots behave alike: toUInt and toUInt32 log as
    // toUint, toInt32 as toInt.
    static QVariantList toUint16(QVariant array, bool toLittleEndian = false) { return toShort(array, toLittleEndian); }
    static QVariantList toUInt16(QVariant array, bool toLittleEndian = false) { return toShort(array, toLittleEndian); }
    static QVariantList toInt(QVariant array, bool toLittleEndian = false, bool swapWords_ = false,
                              bool swapBytes_ = false);
    static QVariantList toUint(QVariant array, bool toLittleEndian = false, bool swapWords_ = false,
                               bool swapBytes_ = false);
    static QVariantList toUInt(QVariant array, bool toLittleEndian = false, bool swapWords_ = false,
                               bool swapBytes_ = false)
    {
        return toUint(array, toLittleEndian, swapWords_, swapBytes_);
    }
    static QVariantList toInt32(QVariant array, bool toLittleEndian = false, bool swapWords_ = false,
                                bool swapBytes_ = false)
    {
        return toInt(array, toLittleEndian, swapWords_, swapBytes_);
    }
    static QVariantList toUInt32(QVariant array, bool toLittleEndian = false, bool swapWords_ = false,
                                 bool swapBytes_ = false)
    {
        return toUint(array, toLittleEndian, swapWords_, swapBytes_);
    }
    static QVariantList toInt64(QVariant array, bool toLittleEndian = false, bool swapWords_ = false,
                                bool swapBytes_ = false);
    static QVariantList toUint64(QVariant array, bool toLittleEndian = false, bool swapWords_ = false,
                                 bool swapBytes_ = false);
    static QVariantList toUInt64(QVariant array, bool toLittleEndian = false, bool swapWords_ = false,
                                 bool swapBytes_ = false)
    {
        return toUint64(array, toLittleEndian, swapWords_, swapBytes_);
    }
    static QVariantList toFloat(QVariant array, bool toLittleEndian = false, bool swapWords_ = false,
                                bool swapBytes_ = false);
    static QVariantList toFloat2(QVariant array, bool toLittleEndian = false, bool swapWords_ = false,
                                 bool swapBytes_ = false);
    static QVariantList toDouble(QVariant array, bool toLittleEndian = false, bool swapWords_ = false,
                                 bool swapBytes_ = false);
    // The divisor comes before the byte order flag, unlike in toInt64. A call that passes true as
    // its second argument therefore sets `div` to 1 and leaves the byte order at its default.
    static QVariantList toInt64d(QVariant array, double div = 10000, bool toLittleEndian = false,
                                 bool swapWords_ = false, bool swapBytes_ = false);
    static QVariantList toUint64d(QVariant array, double div = 10000, bool toLittleEndian = false,
                                  bool swapWords_ = false, bool swapBytes_ = false);
    static QVariantList toUInt64d(QVariant array, double div = 10000, bool toLittleEndian = false,
                                  bool swapWords_ = false, bool swapBytes_ = false)
    {
        return toUint64d(array, div, toLittleEndian, swapWords_, swapBytes_);
    }
    // A refusal is logged under the name printHex.
    static QString toHex(QVariant array) { return printHex(array); }
    static QString timeStamp();
    static bool existsFile(QString fileName);
    static bool existsDir(QString dirName);
    static QString md4(QVariant data);
    static QString md5(QVariant data);
    static QString sha1(QVariant data);
    static QString escape(QString plain);
    // The checksum slots that return a QVariant, csAscii aside, give a byte array with the low
    // byte first, not a number. A len of 0 covers the whole data.
    static QVariant crc16(QVariant data, int len = 0);
    static QVariant crc16_ccitt(QVariant data, int len = 0);
    // With its default polynomial this gives the same result as crc16_ccitt.
    static QVariant crc16_ccitt2(QVariant data, int len = 0, quint16 polynom = VornChecksums::kCcittPolynom);
    static QVariant crc32(QVariant data, int len = 0);
    // The end of the range comes before its start in the argument list, and both are positions in
    // the data.
    static uchar crcLRC(QVariant data, int len = 0, int off = 0);
    static QVariant csPolimaster(QVariant data, int len = 0);
    // For example, csAscii(data, 4) gives the hex text for the first 4 bytes, csAscii(data, true)
    // a number for the whole data, and csAscii(data, true, 4) or csAscii(data, 4, true) a number
    // for the first 4.
    static QVariant csAscii(QVariant data, QVariant vlen = QVariant(), QVariant vnumb = QVariant());
    static ushort csElemer(QString data);
    static QString printHex(QVariant array);
    static QString toStrHex(int v, int cntDgt);

protected:
    // Protected, so that the object is built as the derived guard class and not as this one.
    VornExtention();
};

#endif
