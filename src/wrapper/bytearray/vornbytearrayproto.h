/*
 * Exposes byte-array operations to scripts as Qt slots, most of them thin wrappers. A typical slot
 * takes the bytes of the current script object from m_frame, hands them to QByteArray or a static
 * helper, and wraps the outcome with m_frame.newByteArray. Related slots funnel into one private
 * worker: searches into search, numeric writes into writeNumbers, readers into readNumbers or
 * readScaled, byte swaps into permute and hashes into digest. The numeric slots exist only as
 * macro expansions over the rows of the type lists, so a new row there adds a slot to each family
 * that uses that list.
 */
#ifndef VORNBYTEARRAYPROTO_H
#define VORNBYTEARRAYPROTO_H

#include <QByteArray>
#include <QCryptographicHash>
#include <QObject>
#include <QScriptValue>
#include <QScriptable>
#include <QVariant>

#include "vornbytearrayframe.h"
#include "vornbytenumberfamilies.h"
#include "vornbytenumbers.h"
#include "vornbyteedits.h"
#include "vornbytefields.h"
#include "vornchecksums.h"
#include "vornextention.h"

class VornByteArrayClass;

// The numeric methods, declared from the rows of vornbytenumberfamilies.h;
// the default arguments give the overloads with fewer parameters.
#define VORN_BA_REPLACE_NARROW(S, K)                                                                          \
    QScriptValue replace##S(int p, QVariant c, bool toLittleEndian = false)                                  \
    {                                                                                                         \
        return writeNumbers(VornByteFields::Write::Replace, VornByteNumbers::Kind::K, p, c, {toLittleEndian, false, false});  \
    }
// The row X(Int, Int32) becomes replaceInt with Kind::Int32. The trailing underscores keep the
// flag parameters from hiding the swapWords and swapBytes slots of the class.
#define VORN_BA_REPLACE_WIDE(S, K)                                                                            \
    QScriptValue replace##S(int p, QVariant c, bool toLittleEndian = false, bool swapWords_ = false,          \
                            bool swapBytes_ = false)                                                          \
    {                                                                                                         \
        return writeNumbers(VornByteFields::Write::Replace, VornByteNumbers::Kind::K, p, c,                                   \
                            {toLittleEndian, swapWords_, swapBytes_});                                        \
    }
#define VORN_BA_INSERT_NARROW(S, K)                                                                           \
    QScriptValue insert##S(int p, QVariant c, bool toLittleEndian = false)                                   \
    {                                                                                                         \
        return writeNumbers(VornByteFields::Write::Insert, VornByteNumbers::Kind::K, p, c, {toLittleEndian, false, false});   \
    }
#define VORN_BA_INSERT_WIDE(S, K)                                                                             \
    QScriptValue insert##S(int p, QVariant c, bool toLittleEndian = false, bool swapWords_ = false,           \
                           bool swapBytes_ = false)                                                           \
    {                                                                                                         \
        return writeNumbers(VornByteFields::Write::Insert, VornByteNumbers::Kind::K, p, c,                                    \
                            {toLittleEndian, swapWords_, swapBytes_});                                        \
    }
// Appending has no position, so 0 is passed as a placeholder; VornByteFields::write does not look
// at p for Write::Append.
#define VORN_BA_APPEND_NARROW(S, K)                                                                           \
    QScriptValue append##S(QVariant c, bool toLittleEndian = false)                                          \
    {                                                                                                         \
        return writeNumbers(VornByteFields::Write::Append, VornByteNumbers::Kind::K, 0, c, {toLittleEndian, false, false});   \
    }
#define VORN_BA_APPEND_WIDE(S, K)                                                                             \
    QScriptValue append##S(QVariant c, bool toLittleEndian = false, bool swapWords_ = false,                  \
                           bool swapBytes_ = false)                                                           \
    {                                                                                                         \
        return writeNumbers(VornByteFields::Write::Append, VornByteNumbers::Kind::K, 0, c,                                    \
                            {toLittleEndian, swapWords_, swapBytes_});                                        \
    }
// cnt counts values, not bytes, and its default of -1 reads to the end. The stringized suffix
// hands the worker the name of the slot that was called, such as "toShort".
#define VORN_BA_READ_NARROW(S, K)                                                                             \
    QVariantList to##S(int pos = 0, int cnt = -1, bool toLittleEndian = false)                               \
    {                                                                                                         \
        return readNumbers(VornByteNumbers::Kind::K, pos, cnt, {toLittleEndian, false, false}, "to" #S);      \
    }
#define VORN_BA_READ_WIDE(S, K)                                                                               \
    QVariantList to##S(int pos = 0, int cnt = -1, bool toLittleEndian = false, bool swapWords_ = false,       \
                       bool swapBytes_ = false)                                                               \
    {                                                                                                         \
        return readNumbers(VornByteNumbers::Kind::K, pos, cnt, {toLittleEndian, swapWords_, swapBytes_},      \
                           "to" #S);                                                                          \
    }
// With the default divisor a stored 25000 reads as 2.5. div comes before the layout flags, so a
// positional call moved here from toInt64 must shift its flags by one place.
#define VORN_BA_READ_SCALED(S, SIGNED)                                                                        \
    QVariantList to##S(int pos = 0, int cnt = -1, double div = 10000, bool toLittleEndian = false,            \
                       bool swapWords_ = false, bool swapBytes_ = false)                                      \
    {                                                                                                         \
        return readScaled(SIGNED, pos, cnt, div, {toLittleEndian, swapWords_, swapBytes_}, "to" #S);          \
    }

// The methods of every ByteArray, as slots whose `this` is the array they
// were called on. A method changes the bytes of `this` and returns it, or
// returns a new ByteArray, or a plain value. Called on something without
// bytes, a method logs the mistake and works on a store of its own that the
// next such call empties. The work on the bytes is done by VornByteEdits,
// VornByteArguments, VornByteCodecs and the routines of jsext.
class VornByteArrayProto : public QObject, public QScriptable
{
    Q_OBJECT
    Q_PROPERTY(bool isByteArray READ isByteArray)

public:
    explicit VornByteArrayProto(VornByteArrayClass* owner);

    // Reaches scripts as the property declared above and not as a function, since it is neither a
    // slot nor invokable.
    bool isByteArray() const;
    // The script error of a result that could not be allocated.
    QScriptValue refuseAllocation() const { return m_frame.refuseAllocation(); }

public slots:
    // A call looks at every method declared before the one it calls, for
    // overloads: the ones loops call most come first.
    QScriptValue append();
    QScriptValue indexOf(QScriptValue a, int from = 0) { return search(Search::IndexOf, a, from); }
    QString toHex();
    QScriptValue fill(char c, int size = -1);

    QScriptValue equals(QScriptValue other) { return search(Search::Equals, other); }
    QScriptValue chop(int n);
    QScriptValue truncate(int pos);
    // Shares the return value and the failure handling of resize, whose own default of 0 makes a
    // bare resize() do the same.
    QScriptValue clear() { return resize(0); }
    QScriptValue resize(int size = 0);
    QScriptValue random(int reSize = -1);
    QScriptValue invert();
    QScriptValue revers();
    // A len beyond the size yields all the bytes, as QByteArray::left does. The array itself stays
    // unchanged, because the cut goes into a new ByteArray.
    QScriptValue left(int len) { return m_frame.newByteArray(m_frame.thisBytes()->left(len)); }
    QScriptValue right(int len) { return m_frame.newByteArray(m_frame.thisBytes()->right(len)); }
    // On 10 bytes, slice(-4, -1) turns into positions 6 and 9 and returns bytes 6 to 8, while
    // slice(7) returns the last three because an end of 0 stands for the size.
    QScriptValue slice(int beg, int end = 0)
    {
        return m_frame.newByteArray(VornByteEdits::slice(*m_frame.thisBytes(), beg, end));
    }
    // The default n of -1 takes everything from beg on: for 10 bytes and a beg of -3,
    // VornByteEdits::splice starts at 7, removes 3 bytes and reports 7 through its at argument.
    QScriptValue splice(int beg, int n = -1, QScriptValue var = QScriptValue());
    QScriptValue pop();
    QScriptValue shift();
    QScriptValue unshift(QScriptValue c);
    QScriptValue mid(int pos, int len = -1) { return m_frame.newByteArray(m_frame.thisBytes()->mid(pos, len)); }
    QScriptValue remove(int from, int n = 1);
    QScriptValue split();
    QScriptValue join();
    QScriptValue simplified() { return m_frame.newByteArray(m_frame.thisBytes()->simplified()); }
    QScriptValue trimmed() { return m_frame.newByteArray(m_frame.thisBytes()->trimmed()); }

    QScriptValue toBase64() { return m_frame.newByteArray(m_frame.thisBytes()->toBase64()); }
    // An omitted var arrives as an invalid QScriptValue, which can be told apart from an undefined
    // that the script passed itself.
    QScriptValue fromBase64(QScriptValue var = QScriptValue());
    QScriptValue fromHex(QScriptValue var = QScriptValue());
    QScriptValue fromPercentEncoding(QString str = QString());
    QScriptValue toLower() { return m_frame.newByteArray(m_frame.thisBytes()->toLower()); }
    QScriptValue toUpper() { return m_frame.newByteArray(m_frame.thisBytes()->toUpper()); }
    // Decoding stops at the first zero byte, so a zero-padded field gives its text without the
    // padding: 41 42 00 43 becomes "AB".
    QString toLatin1String() { return QString::fromLatin1(VornByteEdits::upToZero(*m_frame.thisBytes())); }
    QString toLocal8Bit() { return QString::fromLocal8Bit(VornByteEdits::upToZero(*m_frame.thisBytes())); }
    // Follows the local 8-bit codec, so bytes above 127 depend on the system's locale and are not
    // rejected as non-ASCII.
    QString toAscii() { return toLocal8Bit(); }
    QString toUtf8() { return QString::fromUtf8(VornByteEdits::upToZero(*m_frame.thisBytes())); }
    QString printHex() { return toHex(); }
    QScriptValue last(int cnt = -1);
    QScriptValue first(int cnt = -1);
    // Hands out the internal data value stored in the script object, whereas object() returns the
    // script object itself. The data() called here belongs to QScriptValue, not to the slots of
    // that name below.
    QScriptValue valueOf() { return thisObject().data(); }
    QScriptValue object() { return thisObject(); }

    QScriptValue contains(QScriptValue c) { return search(Search::Contains, c); }
    QScriptValue count(QScriptValue c) { return search(Search::Count, c); }
    QScriptValue startsWith(QScriptValue c) { return search(Search::StartsWith, c); }
    QScriptValue endsWith(QScriptValue c) { return search(Search::EndsWith, c); }
    // A from of -1 means the last position, as in QByteArray::lastIndexOf.
    QScriptValue lastIndexOf(QScriptValue a, int from = -1) { return search(Search::LastIndexOf, a, from); }
    QScriptValue replace();
    // Gives replaceShort, replaceInt16, replaceUint16 and replaceUInt16. Short shares Kind::Uint16
    // with the last two, not Int16's kind.
    VORN_BYTE_NUMBERS_NARROW(VORN_BA_REPLACE_NARROW)
    VORN_BYTE_NUMBERS_WIDE(VORN_BA_REPLACE_WIDE)
    QScriptValue insert(int p, QScriptValue c);
    VORN_BYTE_NUMBERS_NARROW(VORN_BA_INSERT_NARROW)
    VORN_BYTE_NUMBERS_WIDE(VORN_BA_INSERT_WIDE)
    QScriptValue push() { return append(); }
    // Declares no parameters so that a script may pass any number of values; a body reaches them
    // through QScriptable's argument list. That list belongs to the script call, which is why push
    // can forward to append without passing anything on.
    QScriptValue concat();
    VORN_BYTE_NUMBERS_NARROW(VORN_BA_APPEND_NARROW)
    VORN_BYTE_NUMBERS_WIDE(VORN_BA_APPEND_WIDE)
    VORN_BYTE_NUMBERS_NARROW(VORN_BA_READ_NARROW)
    VORN_BYTE_NUMBERS_WIDE_READ(VORN_BA_READ_WIDE)
    VORN_BYTE_NUMBERS_SCALED(VORN_BA_READ_SCALED)
    QScriptValue swap16() { return permute({1, 0}); }
    // Turns 11 22 33 44 into 44 33 22 11.
    QScriptValue swap32() { return permute({3, 2, 1, 0}); }
    // Eight is the widest group that the buffer in VornByteEdits::permuteGroups can hold.
    QScriptValue swap64() { return permute({7, 6, 5, 4, 3, 2, 1, 0}); }
    // Turns 11 22 33 44 into 22 11 44 33. It works on groups of four, so unlike swap16 it leaves a
    // trailing pair as it was.
    QScriptValue swapBytes() { return permute({1, 0, 3, 2}); }
    // Turns 11 22 33 44 into 33 44 11 22, keeping the byte order inside each 16-bit word.
    QScriptValue swapWords() { return permute({2, 3, 0, 1}); }

    bool crc16check(int len = 0);
    QScriptValue crc16(int len = 0) { return checksum(VornExtention::crc16, len); }
    QScriptValue crc16_ccitt(int len = 0) { return checksum(VornExtention::crc16_ccitt, len); }
    // Calls its routine directly because the extra polynomial argument does not fit the function
    // pointer that checksum takes.
    QScriptValue crc16_ccitt2(int len = 0, ushort polynom = 0x1021)
    {
        return m_frame.newByteArray(VornExtention::crc16_ccitt2(thisVariant(), len, polynom).toByteArray());
    }
    QScriptValue crc32(int len = 0) { return checksum(VornExtention::crc32, len); }
    // Returns a plain number, where the crc16 and crc32 slots return a ByteArray.
    int crcLRC(int len = 0, int off = 0) { return VornExtention::crcLRC(thisVariant(), len, off); }
    QScriptValue csPolimaster(int len = 0) { return checksum(VornExtention::csPolimaster, len); }
    QVariant csAscii(QVariant vlen = QVariant(), QVariant vnumb = QVariant())
    {
        return VornExtention::csAscii(thisVariant(), vlen, vnumb);
    }
    // Latin-1 maps each byte to the character of the same value, so the routine sees the byte
    // values unchanged up to the first zero.
    ushort csElemer()
    {
        return VornExtention::csElemer(QString::fromLatin1(VornByteEdits::upToZero(*m_frame.thisBytes())));
    }
    QString md4(QString data = QString()) { return digest(data, QCryptographicHash::Md4); }
    QString md5(QString data = QString()) { return digest(data, QCryptographicHash::Md5); }
    QString sha1(QString data = QString()) { return digest(data, QCryptographicHash::Sha1); }
    QString sha224(QString data = QString()) { return digest(data, QCryptographicHash::Sha224); }
    QString sha256(QString data = QString()) { return digest(data, QCryptographicHash::Sha256); }
    QString sha384(QString data = QString()) { return digest(data, QCryptographicHash::Sha384); }
    QString sha512(QString data = QString()) { return digest(data, QCryptographicHash::Sha512); }
    QScriptValue encrypt(QString pass);
    QScriptValue decrypt(QString pass);

    QScriptValue appendConv(QScriptValue var, QString codecName);
    QScriptValue toConv(QString codecName);
    // A separate overload keeps a call with an explicit value, even undefined, apart from the
    // one-argument call.
    QScriptValue toConv(QString codecName, QScriptValue var);
    QScriptValue fromConv(QString codecName);
    QScriptValue fromConv(QString codecName, QScriptValue var);
    QScriptValue zip();
    QScriptValue unz();
    int data(QByteArray* arr);
    QByteArray* data();
    QString toVariant();

private:
    // Each value is passed by the slot of the same name. The answers may be flags, counts or
    // positions, hence the QScriptValue that search returns.
    enum class Search { Equals, Contains, Count, StartsWith, EndsWith, IndexOf, LastIndexOf };

    // Only indexOf and lastIndexOf pass a from; the other searches leave it at 0.
    QScriptValue search(Search search, const QScriptValue& value, int from = 0);

    // The variant holds an implicitly shared copy, so a checksum routine can't change the bytes of
    // the array through it.
    QVariant thisVariant() { return QVariant(*m_frame.thisBytes()); }
    // Accepts only routines with exactly this signature; one with more parameters needs its own
    // slot body, as crc16_ccitt2 has.
    QScriptValue checksum(QVariant (*routine)(QVariant, int), int len)
    {
        return m_frame.newByteArray(routine(thisVariant(), len).toByteArray());
    }
    // Hashes the text first and the array after it: md5("ab") on the bytes 63 64 digests 61 62 63
    // 64. An omitted text adds nothing. Non-ASCII text is encoded by the local codec, so its
    // digest can differ between systems.
    QString digest(const QString& data, QCryptographicHash::Algorithm algorithm)
    {
        return VornChecksums::digestHex(data.toLocal8Bit() + *m_frame.thisBytes(), algorithm);
    }
    QScriptValue ciphered(const QVariant& result);
    bool encodedText(const QString& codecName, const QScriptValue* var, QByteArray& encoded, QScriptValue& error);
    QScriptValue decodedText(const QString& codecName, const QScriptValue* var);
    // The length of order sets the group width and must not exceed 8. Entry i names the old byte
    // that moves to place i, and an incomplete group at the end keeps its order.
    QScriptValue permute(const QList<int>& order);
    // The slots fill layout by position, as little-endian, swap words, swap bytes. All three are
    // bools, so a change of that order would still compile and silently exchange their meanings.
    QScriptValue writeNumbers(VornByteFields::Write write, VornByteNumbers::Kind kind, int p, const QVariant& c,
                              VornByteNumbers::Layout layout);
    QVariantList readNumbers(VornByteNumbers::Kind kind, int pos, int cnt, VornByteNumbers::Layout layout,
                             const char* routine);
    // Takes a sign flag in place of a Kind, since the scaled rows are all 64-bit integers.
    QVariantList readScaled(bool isSigned, int pos, int cnt, double div, VornByteNumbers::Layout layout,
                            const char* routine);

    // Declared before m_frame, and therefore initialised before it, whatever order a constructor
    // lists them in.
    VornByteArrayClass* m_owner;
    // The slots dereference thisBytes() without a test, so it must yield a store even when the
    // script object holds no bytes.
    VornByteArrayFrame m_frame;
};

#endif
