/*
 * Computes CRCs, XOR and additive sums and hex digests over byte arrays. Two lookup tables built
 * at compile time drive crc16 and crc32, polimaster and elemer share one bit-by-bit routine, and
 * the CCITT pair works from the high end of its register. Counts and bounds are used as given, so
 * the caller has to keep them within the data.
 */
#include "vornchecksums.h"

#include <array>

namespace {

constexpr quint16 kModbusReflected = 0xA001;
constexpr quint16 kX25Reflected = 0x8408;
constexpr quint32 kCrc32Reflected = 0xEDB88320u;
constexpr quint16 kInit16 = 0xFFFF;
constexpr quint32 kInit32 = 0xFFFFFFFFu;

// Entry i is the register left after the byte i has been shifted out, low bit first, in eight
// steps. With 0xA001, entry 1 becomes 0xA001 after the first step and 0xC0C1 after the eighth.
template <typename T>
constexpr std::array<T, 256> reflectedTable(T polynom)
{
    std::array<T, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        T value = T(i);
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1) ? T((value >> 1) ^ polynom) : T(value >> 1);
        table[i] = value;
    }
    return table;
}

constexpr auto kModbusTable = reflectedTable<quint16>(kModbusReflected);
constexpr auto kCrc32Table = reflectedTable<quint32>(kCrc32Reflected);

template <typename T, std::size_t N>
T tableCrc(const std::array<T, N>& table, T crc, const QByteArray& data, int count)
{
    // One lookup replaces the eight bit steps for a byte. A count of 0 returns the starting
    // register unchanged.
    for (int i = 0; i < count; ++i)
        crc = T((crc >> 8) ^ table[(crc ^ quint8(data.at(i))) & 0xFF]);
    return crc;
}

quint16 reflectedBitwise(const char* data, int count, quint16 polynom)
{
    quint16 crc = kInit16;
    for (int i = 0; i < count; ++i) {
        crc ^= quint8(data[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ polynom) : quint16(crc >> 1);
    }
    return crc;
}

} // namespace

quint16 VornChecksums::crc16(const QByteArray& data, int count)
{
    return tableCrc(kModbusTable, kInit16, data, count);
}

quint16 VornChecksums::crc16Ccitt(const QByteArray& data, int count)
{
    quint16 crc = kInit16;
    for (int i = 0; i < count; ++i) {
        // The swap brings the register's high byte down to meet the data byte, and the three
        // shifts then do the eight steps of polynomial 0x1021 at once. A first byte of 0x00 takes
        // 0xFFFF to 0xFFF0 and then to 0xE1F0. The polynomial is built into the shifts, so another
        // one needs crc16CcittPolynom.
        quint16 x = quint16((crc >> 8) | (crc << 8)) ^ quint8(data.at(i));
        x ^= quint16((x & 0xFF) >> 4);
        x ^= quint16(x << 12);
        x ^= quint16((x & 0xFF) << 5);
        crc = x;
    }
    return crc;
}

quint16 VornChecksums::crc16CcittPolynom(const QByteArray& data, int count, quint16 polynom)
{
    quint16 crc = kInit16;
    for (int i = 0; i < count; ++i) {
        crc ^= quint16(quint8(data.at(i)) << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ polynom) : quint16(crc << 1);
    }
    return crc;
}

quint32 VornChecksums::crc32(const QByteArray& data, int count)
{
    return tableCrc(kCrc32Table, kInit32, data, count);
}

quint16 VornChecksums::polimaster(const QByteArray& data, int count)
{
    // X-25 ends with an inversion; the shared routine leaves it out because elemer needs the plain
    // register.
    return quint16(~reflectedBitwise(data.constData(), count, kX25Reflected));
}

quint16 VornChecksums::elemer(const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    return reflectedBitwise(bytes.constData(), bytes.size(), kModbusReflected);
}

quint8 VornChecksums::lrc(const QByteArray& data, int from, int to)
{
    quint8 sum = 0;
    // An empty or reversed range runs no step and gives 0.
    for (int i = from; i < to; ++i)
        sum ^= quint8(data.at(i));
    return sum;
}

quint8 VornChecksums::asciiSum(const QByteArray& data, int count)
{
    quint8 sum = 0;
    for (int i = 0; i < count; ++i)
        sum = quint8(sum + quint8(data.at(i)));
    return sum;
}

QString VornChecksums::digestHex(const QByteArray& data, QCryptographicHash::Algorithm algorithm)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, algorithm).toHex());
}
