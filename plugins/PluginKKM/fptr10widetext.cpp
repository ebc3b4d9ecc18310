/*
 * Converts texts to and from the driver's wide strings, reading with a guessed buffer size first
 * and once more when the driver reports a larger one.
 */
#include "fptr10widetext.h"

#include <QVector>

#include <algorithm>

static_assert(sizeof(wchar_t) == sizeof(uint), "the driver's wide characters are 32 bits");

std::vector<wchar_t> Fptr10WideText::toWide(const QString& text)
{
    const QVector<uint> codes = text.toUcs4();
    std::vector<wchar_t> wide(codes.begin(), codes.end());
    // The driver gets a bare pointer, so even an empty text needs its terminator.
    wide.push_back(L'\0');
    return wide;
}

QString Fptr10WideText::read(int firstSize, End end, const Reader& reader)
{
    std::vector<wchar_t> buffer(size_t(firstSize), L'\0');
    const int reported = reader(buffer.data(), firstSize);
    // With 512 tried and 700 reported, the second call gets a buffer of 700.
    if (reported > firstSize) {
        buffer.resize(size_t(reported), L'\0');
        reader(buffer.data(), reported);
    }
    size_t length = 0;
    if (end == End::FirstNul) {
        length = size_t(std::find(buffer.begin(), buffer.end(), L'\0') - buffer.begin());
    } else {
        length = std::min(size_t(std::max(reported, 0)), buffer.size());
        while (length > 0 && buffer[length - 1] == L'\0')
            --length;
    }
    return QString::fromUcs4(reinterpret_cast<const uint*>(buffer.data()), int(length));
}
