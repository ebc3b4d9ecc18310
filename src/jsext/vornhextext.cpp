/*
 * Writes bytes as uppercase hex text, bare or with 0x before each byte, and with an optional
 * separator between them. The exact length is worked out first, so the text is allocated once and
 * then filled from a table of ready digit pairs. Empty input and a text too long for a QString
 * both give an empty result.
 */
#include "vornhextext.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace {

// Two hex digits as the two code units of a text, read and written at once.
const std::array<quint32, 256>& hexPairs()
{
    static const std::array<quint32, 256> pairs = [] {
        const char* const digits = "0123456789ABCDEF";
        std::array<quint32, 256> made{};
        for (int byte = 0; byte < 256; ++byte) {
            const QChar pair[2] = {QLatin1Char(digits[byte >> 4]), QLatin1Char(digits[byte & 0xF])};
            // A QChar holds 16 bits, so two of them fill one entry. Copying the memory keeps the
            // digits in order on hosts of either byte order.
            std::memcpy(&made[size_t(byte)], pair, sizeof(pair));
        }
        return made;
    }();
    return pairs;
}

} // namespace

QString VornHexText::of(const QByteArray& bytes, bool plain, const QString& separator)
{
    const int count = bytes.size();
    if (count == 0)
        return QString();
    const int unit = plain ? 2 : 4;
    const int gap = separator.size();
    // Counted in 64 bits so that the limit check below sees the true length. Three bytes with
    // prefixes and a one-character separator need 3 * 4 + 2 = 14.
    const qint64 length = qint64(count) * unit + qint64(count - 1) * gap;
    if (length > std::numeric_limits<int>::max())
        return QString();
    QString text(int(length), Qt::Uninitialized);
    QChar* out = text.data();
    const QChar* const gapChars = separator.constData();
    const uchar* in = reinterpret_cast<const uchar*>(bytes.constData());
    const std::array<quint32, 256>& pairs = hexPairs();
    const QChar prefix[2] = {QLatin1Char('0'), QLatin1Char('x')};
    for (int i = 0; i < count; ++i) {
        if (i > 0 && gap > 0) {
            std::copy(gapChars, gapChars + gap, out);
            out += gap;
        }
        if (!plain) {
            std::memcpy(out, prefix, sizeof(prefix));
            out += 2;
        }
        std::memcpy(out, &pairs[in[i]], sizeof(quint32));
        out += 2;
    }
    return text;
}
