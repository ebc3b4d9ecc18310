#include "vornbyteedits.h"

#include <cstring>

#include "vorn_sslcrypt.h"

namespace {

// Random bytes are the low bits of draws below this bound.
constexpr quint16 kRandomBound = 65535;

// memchr keeps the search while its first-byte hits that were no match
// stay below a few, plus one per this many bytes scanned.
constexpr qint64 kMemchrFreeMisses = 64;
constexpr qint64 kBytesPerMiss = 256;

} // namespace

QByteArray VornByteEdits::slice(const QByteArray& bytes, int beg, int end)
{
    const int size = bytes.size();
    const int from = beg < 0 ? beg + size : beg;
    const int to = end == 0 ? size : end < 0 ? end + size : end;
    return bytes.mid(from, to - from);
}

QByteArray VornByteEdits::splice(QByteArray& bytes, int beg, int n, int* at)
{
    const int from = beg < 0 ? beg + bytes.size() : beg;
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
    const int count = n == 0 ? 1 : n > 0 ? n : qAbs(size + n);
    if (position < 0 || position >= size)
        return;
    bytes.remove(position, count);
}

void VornByteEdits::resizeZeroed(QByteArray& bytes, int size)
{
    const int before = bytes.size();
    bytes.resize(size);
    if (size > before)
        memset(bytes.data() + before, 0, size_t(size - before));
}

qint64 VornByteEdits::sizeAfterInsert(const QByteArray& bytes, int p, int count)
{
    if (p < 0)
        return bytes.size();
    return qMax<qint64>(p, bytes.size()) + count;
}

void VornByteEdits::randomize(QByteArray& bytes, int reSize)
{
    const int kept = qMax(reSize, 0);
    if (bytes.size() < reSize)
        bytes.resize(reSize);
    for (int i = kept; i < bytes.size(); ++i)
        bytes[i] = char(VORN_SSLCrypt::random_uint16(kRandomBound) & 0xFF);
}

void VornByteEdits::permuteGroups(QByteArray& bytes, const QList<int>& order)
{
    const int width = order.size();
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
    if (start < bytes.size())
        parts << bytes.mid(start);
    return parts;
}

// The text is sized once and written in place, two digits a store:
// appending character by character costs more than the digits themselves.
// The first byte is found by memchr, which scans many bytes a step; where
// it stops too often, as in a run of that byte, memmem takes the rest.
int VornByteEdits::indexOf(const QByteArray& bytes, const QByteArray& needle, int from)
{
    const int start = from < 0 ? qMax(from + bytes.size(), 0) : from;
    if (needle.isEmpty() || start > bytes.size())
        return bytes.indexOf(needle, from);
    if (needle.size() > bytes.size() - start)
        return -1;
    const char* const base = bytes.constData();
    const size_t width = size_t(needle.size());
    const char* const last = base + bytes.size() - needle.size();
    const char first = needle.at(0);
    const char* at = base + start;
    for (qint64 misses = 0; at <= last && misses < kMemchrFreeMisses + (at - base - start) / kBytesPerMiss;
         ++misses) {
        at = static_cast<const char*>(memchr(at, first, size_t(last - at) + 1));
        if (!at)
            return -1;
        if (memcmp(at + 1, needle.constData() + 1, width - 1) == 0)
            return int(at - base);
        ++at;
    }
    if (at > last)
        return -1;
    const void* found = memmem(at, size_t(base + bytes.size() - at), needle.constData(), width);
    return found ? int(static_cast<const char*>(found) - base) : -1;
}

QByteArray VornByteEdits::upToZero(const QByteArray& bytes)
{
    const int zero = bytes.indexOf('\0');
    return zero < 0 ? bytes : bytes.left(zero);
}
