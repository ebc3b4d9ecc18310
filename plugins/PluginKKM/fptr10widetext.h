#ifndef FPTR10WIDETEXT_H
#define FPTR10WIDETEXT_H

#include <QString>

#include <functional>
#include <vector>

// Texts as the driver takes and gives them: NUL-terminated 32-bit wchar_t,
// one wide character per code point (a surrogate pair becomes one).
class Fptr10WideText
{
public:
    Fptr10WideText() = delete;

    static std::vector<wchar_t> toWide(const QString& text);

    // Where a read text ends: at the first NUL in the buffer, or after as
    // many characters as the driver reported, trailing NULs dropped.
    enum class End { FirstNul, ReportedSize };
    // A driver reader fills (buffer, size) and returns the size it needs.
    using Reader = std::function<int(wchar_t* buffer, int size)>;
    // One call with `firstSize` characters; one more, with exactly the size
    // reported, when that was larger. Never reads past the buffer.
    static QString read(int firstSize, End end, const Reader& reader);
};

#endif
