/*
 * Encodes numbers through VornByteNumbers and places them in a byte frame, cuts out the range a
 * reader asks for, and checks a frame's CRC.
 */
#include "vornbytefields.h"

#include "vornbyteedits.h"
#include "vornchecksums.h"

namespace {

// Fewer bytes make no frame worth a check.
constexpr int kShortestCheckedBody = 5;

} // namespace

qint64 VornByteFields::write(QByteArray& bytes, Write write, VornByteNumbers::Kind kind, int p,
                             const QVariant& value, VornByteNumbers::Layout layout, int maxSize)
{
    if (write == Write::Append || (write == Write::Replace && p >= bytes.size())) {
        VornByteNumbers::write(bytes, value, kind, layout);
        return bytes.size();
    }
    QByteArray encoded;
    VornByteNumbers::write(encoded, value, kind, layout);
    if (write == Write::Insert) {
        const qint64 grown = VornByteEdits::sizeAfterInsert(bytes, p, encoded.size());
        if (grown <= maxSize)
            bytes.insert(p, encoded);
        return grown;
    }
    const int at = qMax(p, 0);
    // Encoded bytes running past the end still go in whole: 4 of them at position 3 of 4 bytes
    // replace 1 and leave 7.
    bytes.replace(at, qMin(encoded.size(), bytes.size() - at), encoded);
    return bytes.size();
}

QByteArray VornByteFields::range(const QByteArray& bytes, int pos, int cnt, int width)
{
    const int size = bytes.size();
    const int start = qBound(0, pos, size);
    // Widened first, as cnt times width may exceed int. On 10 bytes, pos 4, cnt 5 and width 2 ask
    // for 10 and get 6.
    const qint64 asked = cnt < 0 ? qint64(size) - pos : qint64(cnt) * width;
    return bytes.mid(start, int(qBound<qint64>(0, asked, size - start)));
}

VornByteFields::Check VornByteFields::crc16(const QByteArray& bytes, int len)
{
    const int size = bytes.size();
    // For 8 bytes, a len of 0 or -2 covers 6, leaving bytes 6 and 7 as the stored CRC.
    const int covered = len == 0 ? size - 2 : len < 0 ? len + size : len;
    if (covered < kShortestCheckedBody || covered >= size - 1)
        return Check::TooShort;
    const quint16 crc = VornChecksums::crc16(bytes, covered);
    const bool passed = uchar(bytes.at(covered)) == (crc & 0xFF) && uchar(bytes.at(covered + 1)) == crc >> 8;
    return passed ? Check::Passed : Check::Failed;
}
