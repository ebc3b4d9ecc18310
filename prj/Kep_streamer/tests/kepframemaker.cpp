/*
 * Builds a device frame for tests from a 56-byte header at fixed offsets and counted-up samples,
 * and derives later frames by moving only the time.
 */
#include "kepframemaker.h"

#include <cstring>

namespace {

template <typename T>
void put(QByteArray& bytes, int offset, T value)
{
    // Offsets such as 5 and 17 are unaligned for their types, so the value is copied bytewise, in
    // the host's byte order.
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

} // namespace

QByteArray KepFrameMaker::make() const
{
    // A sample is a pair of values, two qint16 or two qint32, hence 2 * count values below.
    const int sampleSize = kind == 1 ? 4 : 8;
    QByteArray bytes(56 + sampleSize * count, '\0');
    put<quint32>(bytes, 0, 0x12345678);
    put<quint8>(bytes, 4, kind);
    put<qint16>(bytes, 5, -5);
    put<qint8>(bytes, 7, 7);
    put<quint32>(bytes, 8, seconds);
    put<quint32>(bytes, 12, nanoseconds);
    put<qint8>(bytes, 16, channel);
    put<quint16>(bytes, 17, quint16(count));
    put<float>(bytes, 40, 1.5f);
    put<float>(bytes, 44, 2.5f);
    put<float>(bytes, 48, 3.5f);
    put<qint32>(bytes, 52, -52);
    const int values = 2 * count;
    for (int i = 0; i < values; ++i) {
        if (kind == 1)
            put<qint16>(bytes, 56 + 2 * i, qint16(first + i));
        else
            put<qint32>(bytes, 56 + 4 * i, first + i);
    }
    return bytes;
}

KepFrameMaker KepFrameMaker::after(int ms) const
{
    KepFrameMaker later = *this;
    // In 64 bits the sum cannot overflow before the carry: 999000000 ns plus 2 ms gives one second
    // and 1000000 ns.
    const quint64 total = quint64(nanoseconds) + quint64(ms) * 1000000ULL;
    later.seconds = seconds + quint32(total / 1000000000ULL);
    later.nanoseconds = quint32(total % 1000000000ULL);
    return later;
}
