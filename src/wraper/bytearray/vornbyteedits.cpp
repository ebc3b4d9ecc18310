/*
 * Holds the byte work behind a script byte array: cutting, removing, resizing, searching,
 * splitting and printing. The functions keep no state; those that edit take the array by
 * reference, the others return a new value. Negative positions count from the end in most of them,
 * while zero or negative counts have a meaning of their own in each function.
 */
#include "vornbyteedits.h"

#include <cstring>

#include "vorn_sslcrypt.h"

namespace {

// Random bytes are the low bits of draws below this bound.
constexpr quint16 kRandomBound = 65535;

} // namespace

QByteArray VornByteEdits::slice(const QByteArray& bytes, int beg, int end)
{
    // An end of 0 stands for the array's size. For 10 bytes, slice(-3, 0) gives from 7 and to 10,
    // so the last 3 bytes.
    const int size = bytes.size();
    const int from = beg < 0 ? beg + size : beg;
    const int to = end == 0 ? size : end < 0 ? end + size : end;
    return bytes.mid(from, to - from);
}

QByteArray VornByteEdits::splice(QByteArray& bytes, int beg, int n, int* at)
{
    const int from = beg < 0 ? beg + bytes.size() : beg;
    // A negative n means everything from the start on: with 10 bytes, beg -4 and n -1 take 4 bytes
    // from 6. The start is reported through at without clamping.
    const int count = n < 0 ? bytes.size() - from : n;
    *at = from;
    const QByteArray removed = bytes.mid(from, count);
    if (from >= 0 && from < bytes.size() && count > 0)
        bytes.remove(from, count);
    return removed;
}

void VornByteEdits::remove(QByteArray& bytes, int from, int n)
{
    const int size = bytes.size();
    const int position = from < 0 ? from + size : from;
    // Zero removes one byte, and a negative n is added to the size: -3 on 10 bytes gives a count
    // of 7, which QByteArray cuts off at the end.
    const int count = n == 0 ? 1 : n > 0 ? n : qAbs(size + n);
    if (position < 0 || position >= size)
        return;
    bytes.remove(position, count);
}

void VornByteEdits::resizeZeroed(QByteArray& bytes, int size)
{
    const int before = bytes.size();
    bytes.resize(size);
    // resize() leaves added bytes uninitialized, so the new tail is cleared here.
    if (size > before)
        memset(bytes.data() + before, 0, size_t(size - before));
}

qint64 VornByteEdits::sizeAfterInsert(const QByteArray& bytes, int p, int count)
{
    if (p < 0)
        return bytes.size();
    // A position past the end counts the gap as well: 3 bytes at 12 in a 10-byte array make 15.
    // The 64-bit sum cannot overflow, so a caller can check it against a limit.
    return qMax<qint64>(p, bytes.size()) + count;
}

void VornByteEdits::randomize(QByteArray& bytes, int reSize)
{
    const int kept = qMax(reSize, 0);
    if (bytes.size() < reSize)
        bytes.resize(reSize);
    // The first reSize bytes are kept: 4 on a 10-byte array redraws bytes 4 to 9, and zero or less
    // redraws them all.
    for (int i = kept; i < bytes.size(); ++i)
        bytes[i] = char(VORN_SSLCrypt::random_uint16(kRandomBound) & 0xFF);
}

void VornByteEdits::permuteGroups(QByteArray& bytes, const QList<int>& order)
{
    const int width = order.size();
    // The group is gathered here first, since writing in place would overwrite bytes still to be
    // read. With order {1, 0}, 5 bytes have pairs 0-1 and 2-3 swapped, and the odd last byte
    // stays.
    char group[8];
    Q_ASSERT(width <= int(sizeof(group)));
    for (int start = 0; start + width <= bytes.size(); start += width) {
        for (int i = 0; i < width; ++i)
            group[i] = bytes.at(start + order.at(i));
        for (int i = 0; i < width; ++i)
            bytes[start + i] = group[i];
    }
}

QList<QByteArray> VornByteEdits::split(const QByteArray& bytes, const QByteArray& separator)
{
    QList<QByteArray> parts;
    int start = 0;
    for (int found = bytes.indexOf(separator); found >= 0; found = bytes.indexOf(separator, start)) {
        parts << bytes.mid(start, found - start);
        start = found + separator.size();
    }
    // A separator at the end adds no empty part, while one at the start does: "a,b," gives a and
    // b, ",a" gives an empty part and a.
    if (start < bytes.size())
        parts << bytes.mid(start);
    return parts;
}

QString VornByteEdits::hexText(const QByteArray& bytes, bool plain, const QString& separator)
{
    QString text;
    text.reserve(bytes.size() * (4 + separator.size()));
    const char* const digits = "0123456789ABCDEF";
    for (int i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            text += separator;
        if (!plain)
            text += QLatin1String("0x");
        // Without the cast a byte from 0x80 up could be negative and index outside the digits.
        const uchar byte = uchar(bytes.at(i));
        text += QLatin1Char(digits[byte >> 4]);
        text += QLatin1Char(digits[byte & 0xF]);
    }
    return text;
}

int VornByteEdits::indexOf(const QByteArray& bytes, const QByteArray& needle, int from)
{
    const int start = from < 0 ? qMax(from + bytes.size(), 0) : from;
    // Past this test start is at most the size, so the length given to memmem cannot wrap round.
    if (needle.isEmpty() || start > bytes.size())
        return bytes.indexOf(needle, from);
    const void* found = memmem(bytes.constData() + start, size_t(bytes.size() - start), needle.constData(),
                               size_t(needle.size()));
    // The result counts from the start of the array, not from the search position.
    return found ? int(static_cast<const char*>(found) - bytes.constData()) : -1;
}

QByteArray VornByteEdits::upToZero(const QByteArray& bytes)
{
    const int zero = bytes.indexOf('\0');
    return zero < 0 ? bytes : bytes.left(zero);
}
