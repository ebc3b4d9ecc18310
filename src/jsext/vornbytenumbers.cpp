/*
 * Converts numbers held in QVariant to bytes appended to the caller's buffer, and bytes back to
 * lists of numbers. The named writers only fill in a Layout and call write, which hands the value,
 * or each element of a list, to writeOne. There a number becomes an unsigned integer with the same
 * bits, is swapped and then encoded; read goes the opposite way through readOne. Swaps work on the
 * numeric value and not on memory, so the result does not depend on the byte order of the host.
 * Nothing is kept between calls.
 */
#include "vornbytenumbers.h"

#include <QtEndian>

#include <cmath>
#include <cstring>

#include "vornhextext.h"
#include "vornlog.h"

namespace {

// Written when a value cannot be converted to a number. Read back with the same layout it gives an
// invalid QVariant, so a missing value is not mistaken for zero.
constexpr quint32 kFloatQuietNan = 0x7FC00000u;
constexpr quint64 kDoubleQuietNan = 0x7FF8000000000000ull;
// The remainder line is a detail for those who asked for more than notes.
constexpr int kRemainderLevel = 4;

// Each swap undoes itself and their order does not matter, so one function serves both writing and
// reading. 0x11223344 becomes 0x33441122 with swapWords, and 0x44332211 with swapBytes as well.
quint32 swapped(quint32 v, const VornByteNumbers::Layout& layout)
{
    if (layout.swapWords)
        v = (v << 16) | (v >> 16);
    if (layout.swapBytes)
        v = ((v & 0x00FF00FFu) << 8) | ((v >> 8) & 0x00FF00FFu);
    return v;
}

// The two 32-bit halves keep their places: 0x1122334455667788 becomes 0x3344112277885566 with
// swapWords. Both swaps together give 0x4433221188776655, which is not a full reversal of the
// bytes.
quint64 swapped(quint64 v, const VornByteNumbers::Layout& layout)
{
    if (layout.swapWords)
        v = ((v & 0x0000FFFF0000FFFFull) << 16) | ((v >> 16) & 0x0000FFFF0000FFFFull);
    if (layout.swapBytes)
        v = ((v & 0x00FF00FF00FF00FFull) << 8) | ((v >> 8) & 0x00FF00FF00FF00FFull);
    return v;
}

// The type of the value sets how many bytes are appended, so callers must cast to the exact width
// first.
template <typename T>
void appendEncoded(QByteArray& target, T value, bool littleEndian)
{
    char bytes[sizeof(T)];
    if (littleEndian)
        qToLittleEndian(value, bytes);
    else
        qToBigEndian(value, bytes);
    // The length is given because the encoded number may contain zero bytes, which would end a
    // plain C string.
    target.append(bytes, int(sizeof(T)));
}

// The caller must provide sizeof(T) readable bytes; nothing is checked here. The address needs no
// alignment.
template <typename T>
T decoded(const char* bytes, bool littleEndian)
{
    return littleEndian ? qFromLittleEndian<T>(bytes) : qFromBigEndian<T>(bytes);
}

// Copying the memory keeps the bits, where a cast would convert the number: 1.0f gives 0x3F800000,
// not 1. The assertion stops a pair of types of unequal size.
template <typename To, typename From>
To bitsOf(From value)
{
    static_assert(sizeof(To) == sizeof(From), "same width");
    To bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// A text such as "2.5" converts and is written as a number; an invalid value or other text fails
// and gives the NaN pattern.
quint32 floatBits(const QVariant& value)
{
    bool ok = false;
    const float f = value.toFloat(&ok);
    return ok ? bitsOf<quint32>(f) : kFloatQuietNan;
}

quint64 doubleBits(const QVariant& value)
{
    bool ok = false;
    const double d = value.toDouble(&ok);
    return ok ? bitsOf<quint64>(d) : kDoubleQuietNan;
}

QVariant floatingValue(double value)
{
    return std::isnan(value) ? QVariant() : QVariant(value);
}

// Expects width(kind) bytes at the pointer. The 16-bit kinds ignore both swaps and are returned as
// int, so the bytes FF FF give 65535 for Uint16 and -1 for Int16.
QVariant readOne(const char* bytes, VornByteNumbers::Kind kind, const VornByteNumbers::Layout& layout)
{
    using Kind = VornByteNumbers::Kind;
    const bool le = layout.littleEndian;
    switch (kind) {
    case Kind::Uint16:
        return int(decoded<quint16>(bytes, le));
    case Kind::Int16:
        return int(decoded<qint16>(bytes, le));
    case Kind::Int32:
        // The swap is done on unsigned bits and the sign is read afterwards, because only then is
        // the top bit in its place.
        return int(qint32(swapped(decoded<quint32>(bytes, le), layout)));
    case Kind::Uint32:
        return uint(swapped(decoded<quint32>(bytes, le), layout));
    case Kind::Int64:
        return qlonglong(swapped(decoded<quint64>(bytes, le), layout));
    case Kind::Uint64:
        return qulonglong(swapped(decoded<quint64>(bytes, le), layout));
    case Kind::Float: {
        // NaN can be tested only after the swaps, when the bits form the actual number again.
        const float f = bitsOf<float>(swapped(decoded<quint32>(bytes, le), layout));
        return std::isnan(f) ? QVariant() : QVariant(f);
    }
    case Kind::Double:
        return floatingValue(bitsOf<double>(swapped(decoded<quint64>(bytes, le), layout)));
    }
    return QVariant();
}

// A remainder is only noted and the whole values are still returned: 7 bytes of a 16-bit kind give
// 3 values and a remainder of 1.
void reportRemainder(int values, int rest, const char* routine)
{
    if (rest > 0) {
        VLOG_FROM(nullptr, __FILE__, routine,
                  QObject::tr("не весь буфер трансформирован. Всего %1. Остаток %2 b").arg(values).arg(rest),
                  kRemainderLevel);
    }
}

// Qt rounds a double by adding one half, which moves whole numbers above
// 2^52 to a neighbour; they are taken as they are, the rest rounded.
QVariant integralOf(const QVariant& value)
{
    // Other types, among them float and text, are left to QVariant's own conversions.
    if (value.userType() != QMetaType::Double)
        return value;
    // Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    const double rounded = std::round(value.toDouble());
    // The upper bound is 2^63 itself and excluded, since the largest qlonglong has no exact
    // double. Casting a double outside the range would be undefined.
    if (rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0)
        return QVariant(qlonglong(rounded));
    // Takes the values from 2^63 up to 2^64, which only the unsigned type can hold.
    if (rounded >= 0 && rounded < 18446744073709551616.0)
        return QVariant(qulonglong(rounded));
    // NaN fails every comparison above and arrives here, as do infinities and numbers too large
    // for 64 bits.
    return value;
}

} // namespace

int VornByteNumbers::width(Kind kind)
{
    switch (kind) {
    case Kind::Uint16:
    case Kind::Int16:
        return 2;
    case Kind::Int32:
    case Kind::Uint32:
    case Kind::Float:
        return 4;
    // Stands for the 64-bit kinds. A new kind of another width needs its own case, or read would
    // step through the bytes wrongly.
    default:
        return 8;
    }
}

void VornByteNumbers::writeOne(QByteArray& target, const QVariant& given, Kind kind, Layout layout)
{
    const bool le = layout.littleEndian;
    // The floating kinds skip the rounding, which would drop their fraction.
    const QVariant value = kind == Kind::Float || kind == Kind::Double ? given : integralOf(given);
    switch (kind) {
    case Kind::Uint16:
        // Only the low 16 bits are kept, so 65537 is written as 1. Text that is no number becomes
        // 0 in the integer kinds, while the floating kinds write a NaN for it.
        appendEncoded(target, quint16(value.toUInt()), le);
        break;
    case Kind::Int16:
        appendEncoded(target, quint16(value.toInt()), le);
        break;
    case Kind::Int32:
        appendEncoded(target, swapped(quint32(value.toInt()), layout), le);
        break;
    case Kind::Uint32:
        appendEncoded(target, swapped(quint32(value.toUInt()), layout), le);
        break;
    case Kind::Int64:
        appendEncoded(target, swapped(quint64(value.toLongLong()), layout), le);
        break;
    case Kind::Uint64:
        appendEncoded(target, swapped(quint64(value.toULongLong()), layout), le);
        break;
    case Kind::Float:
        appendEncoded(target, swapped(floatBits(value), layout), le);
        break;
    case Kind::Double:
        appendEncoded(target, swapped(doubleBits(value), layout), le);
        break;
    }
}

void VornByteNumbers::write(QByteArray& target, const QVariant& value, Kind kind, Layout layout)
{
    // Only a QVariantList is walked, and an empty one appends nothing. A list inside the list is
    // not opened but goes to writeOne as a single value.
    if (value.userType() != QMetaType::QVariantList) {
        writeOne(target, value, kind, layout);
        return;
    }
    for (const QVariant& element : value.toList())
        writeOne(target, element, kind, layout);
}

void VornByteNumbers::writeUint16Values(QByteArray& target, const QVariant& value, bool toLittleEndian)
{
    // No swaps are offered for 16 bits: there is no second word, and exchanging the two bytes
    // equals choosing the other byte order.
    write(target, value, Kind::Uint16, {toLittleEndian, false, false});
}

void VornByteNumbers::writeInt16Values(QByteArray& target, const QVariant& value, bool toLittleEndian)
{
    write(target, value, Kind::Int16, {toLittleEndian, false, false});
}

void VornByteNumbers::writeIntValues(QByteArray& target, const QVariant& value, bool toLittleEndian, bool swapWords_,
                                     bool swapBytes_)
{
    // The braces fill Layout in the order of its fields. All three are bool, so reordering the
    // fields would exchange the flags without an error.
    write(target, value, Kind::Int32, {toLittleEndian, swapWords_, swapBytes_});
}

void VornByteNumbers::writeUintValues(QByteArray& target, const QVariant& value, bool toLittleEndian,
                                      bool swapWords_, bool swapBytes_)
{
    write(target, value, Kind::Uint32, {toLittleEndian, swapWords_, swapBytes_});
}

void VornByteNumbers::writeInt64Values(QByteArray& target, const QVariant& value, bool toLittleEndian,
                                       bool swapWords_, bool swapBytes_)
{
    write(target, value, Kind::Int64, {toLittleEndian, swapWords_, swapBytes_});
}

void VornByteNumbers::writeUint64Values(QByteArray& target, const QVariant& value, bool toLittleEndian,
                                        bool swapWords_, bool swapBytes_)
{
    write(target, value, Kind::Uint64, {toLittleEndian, swapWords_, swapBytes_});
}

void VornByteNumbers::writeFloatValues(QByteArray& target, const QVariant& value, bool toLittleEndian,
                                       bool swapWords_, bool swapBytes_)
{
    // For 1.0 in big-endian order this appends 3F 80 00 00, and 00 00 3F 80 with the words
    // swapped.
    write(target, value, Kind::Float, {toLittleEndian, swapWords_, swapBytes_});
}

void VornByteNumbers::writeDoubleValues(QByteArray& target, const QVariant& value, bool toLittleEndian,
                                        bool swapWords_, bool swapBytes_)
{
    write(target, value, Kind::Double, {toLittleEndian, swapWords_, swapBytes_});
}

QVariantList VornByteNumbers::read(const QByteArray& bytes, Kind kind, Layout layout, const char* routine)
{
    // The qualified name is needed because the local variable hides the method from its own
    // initializer on.
    const int width = VornByteNumbers::width(kind);
    // The division drops an incomplete last value, which keeps every read inside the buffer: 10
    // bytes of Float give 2 values and leave 2 bytes over. Fewer bytes than one value give an
    // empty list.
    const int count = bytes.size() / width;
    QVariantList values;
    values.reserve(count);
    for (int i = 0; i < count; ++i)
        values << readOne(bytes.constData() + i * width, kind, layout);
    reportRemainder(count, bytes.size() % width, routine);
    return values;
}

QVariantList VornByteNumbers::readDivided(const QByteArray& bytes, bool isSigned, double div, Layout layout,
                                          const char* routine)
{
    const QVariantList integers = read(bytes, isSigned ? Kind::Int64 : Kind::Uint64, layout, routine);
    QVariantList values;
    values.reserve(integers.size());
    for (const QVariant& integer : integers) {
        // The signedness must match the kind read above, or an unsigned value from 2^63 up would
        // turn negative. A double holds 53 significant bits, so larger integers may be rounded
        // here. For example, 12345 divided by 100 gives 123.45.
        const double whole = isSigned ? double(integer.toLongLong()) : double(integer.toULongLong());
        values << QVariant(whole / div);
    }
    return values;
}

QString VornByteNumbers::printHex(const QByteArray& bytes)
{
    return VornHexText::of(bytes, false, QStringLiteral(" "));
}

// Works in two steps: 4 digits first give the format %04X, with which 26 becomes 001A. The digits
// are a minimum, so longer numbers are not cut.
QString VornByteNumbers::toStrHex(int v, int digits)
{
    // The format holds one integer conversion built from a number.
    const QString format = QString::asprintf("%%0%iX", digits);
    // X reads an unsigned argument, so -1 prints as FFFFFFFF. The temporary from toLatin1 lives
    // until the call has returned.
    return QString::asprintf(format.toLatin1().constData(), uint(v));
}
