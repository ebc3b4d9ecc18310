/*
 * Computes a bit-reflected CRC-16 by table lookup, with the tables built at compile time. The
 * input is folded into the running sum in steps of sixteen bytes, then at most one of eight, then
 * single bytes.
 */
#include "vornframechecksum.h"

#include <QtEndian>

#include <array>

namespace {

// 0x1021 with its bits reversed, because the sum shifts right.
constexpr quint16 kPolynomial = 0x8408;
constexpr int kWord = 8;
constexpr int kSlices = 2 * kWord;

using Table = std::array<std::array<quint16, 256>, kSlices>;

// slices[0] moves the sum over one byte; slices[k] over one byte followed
// by k more.
constexpr Table makeTables()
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
            // Moves the previous table's entry over one more zero byte.
            slices[size_t(k)][size_t(n)] = quint16((previous >> 8) ^ slices[0][previous & 0xFF]);
        }
    }
    return slices;
}

constexpr Table kTables = makeTables();

// What eight bytes, the first in the word's low byte, add to the sum when
// Last more bytes follow them.
template <int Last>
Q_ALWAYS_INLINE quint16 across(const Table& t, quint64 word)
{
    return quint16(t[Last + 7][word & 0xFF] ^ t[Last + 6][(word >> 8) & 0xFF] ^ t[Last + 5][(word >> 16) & 0xFF]
                   ^ t[Last + 4][(word >> 24) & 0xFF] ^ t[Last + 3][(word >> 32) & 0xFF]
                   ^ t[Last + 2][(word >> 40) & 0xFF] ^ t[Last + 1][(word >> 48) & 0xFF] ^ t[Last][word >> 56]);
}

} // namespace

quint16 VornFrameChecksum::of(const char* data, qsizetype length)
{
    const Table& t = kTables;
    const uchar* p = reinterpret_cast<const uchar*>(data);
    quint16 crc = 0xFFFF;
    for (; length >= kSlices; length -= kSlices, p += kSlices) {
        // The sum is 16 bits wide, so it only touches the first two bytes of the first word. Eight
        // bytes follow that word, so it uses tables 15 to 8, and the second word tables 7 to 0.
        crc = quint16(across<kWord>(t, qFromLittleEndian<quint64>(p) ^ crc)
                      ^ across<0>(t, qFromLittleEndian<quint64>(p + kWord)));
    }
    // At most 15 bytes are left here: 15 make one word and seven single steps.
    if (length >= kWord) {
        crc = across<0>(t, qFromLittleEndian<quint64>(p) ^ crc);
        length -= kWord;
        p += kWord;
    }
    for (; length > 0; --length, ++p)
        crc = quint16((crc >> 8) ^ t[0][(crc ^ *p) & 0xFF]);
    // Empty input leaves 0xFFFF, which gives 0.
    return quint16(~crc);
}
