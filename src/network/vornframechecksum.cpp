#include "vornframechecksum.h"

#include <QtEndian>

#include <array>

namespace {

constexpr quint16 kPolynomial = 0x8408;
constexpr int kSlices = 8;

using Table = std::array<std::array<quint16, 256>, kSlices>;

// slices[0] moves the sum over one byte; slices[k] over one byte followed
// by k more.
Table makeTables()
{
    Table slices{};
    for (int n = 0; n < 256; ++n) {
        quint16 c = quint16(n);
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? quint16((c >> 1) ^ kPolynomial) : quint16(c >> 1);
        slices[0][size_t(n)] = c;
    }
    for (int k = 1; k < kSlices; ++k) {
        for (int n = 0; n < 256; ++n) {
            const quint16 previous = slices[size_t(k - 1)][size_t(n)];
            slices[size_t(k)][size_t(n)] = quint16((previous >> 8) ^ slices[0][previous & 0xFF]);
        }
    }
    return slices;
}

const Table& tables()
{
    static const Table slices = makeTables();
    return slices;
}

} // namespace

quint16 VORNFrameChecksum::of(const char* data, qsizetype length)
{
    const Table& t = tables();
    const uchar* p = reinterpret_cast<const uchar*>(data);
    quint16 crc = 0xFFFF;
    for (; length >= kSlices; length -= kSlices, p += kSlices) {
        const quint64 word = qFromLittleEndian<quint64>(p) ^ crc;
        crc = quint16(t[7][word & 0xFF] ^ t[6][(word >> 8) & 0xFF] ^ t[5][(word >> 16) & 0xFF]
                      ^ t[4][(word >> 24) & 0xFF] ^ t[3][(word >> 32) & 0xFF] ^ t[2][(word >> 40) & 0xFF]
                      ^ t[1][(word >> 48) & 0xFF] ^ t[0][word >> 56]);
    }
    for (; length > 0; --length, ++p)
        crc = quint16((crc >> 8) ^ t[0][(crc ^ *p) & 0xFF]);
    return quint16(~crc);
}
