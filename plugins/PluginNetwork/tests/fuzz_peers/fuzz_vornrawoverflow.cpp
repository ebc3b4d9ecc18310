#include <cstddef>
#include <cstdint>

#include "vornrawoverflow.h"

namespace {

struct Outcome
{
    bool ended = false;
    // Where the next message begins in the stream.
    qint64 next = -1;
};

// The rest of an overlong message skipped in pieces of `piece` bytes.
Outcome skip(const QByteArray& stream, const QByteArray& mark, bool lineEnd, int piece)
{
    VornRawOverflow overflow;
    overflow.start(mark, lineEnd);
    QByteArray buffer;
    for (int at = 0; at < stream.size(); at += piece) {
        const QByteArray part = stream.mid(at, piece);
        buffer += part;
        const int before = buffer.size();
        const bool more = overflow.skip(&buffer);
        if (buffer.size() > before)
            __builtin_trap();
        // While the end is out only what could begin the mark is kept.
        if (more && buffer.size() >= (overflow.state() == VornRawOverflow::State::ToMark ? mark.size() : 1))
            __builtin_trap();
        if (!more)
            return {true, at + part.size() - buffer.size()};
    }
    return {};
}

} // namespace

// The first byte picks the mark's length (1 to 4), whether a line end
// follows it, and the size of the pieces; the mark's bytes come next. Cut
// whole or in pieces, the skip must end at the same byte.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int markSize = (data[0] & 3) + 1;
    if (size < size_t(1 + markSize))
        return 0;
    const bool lineEnd = data[0] & 4;
    const int piece = (data[0] >> 3) + 1;
    const QByteArray mark(reinterpret_cast<const char*>(data) + 1, markSize);
    const QByteArray stream(reinterpret_cast<const char*>(data) + 1 + markSize, int(size) - 1 - markSize);
    const Outcome whole = skip(stream, mark, lineEnd, qMax(stream.size(), 1));
    const Outcome pieces = skip(stream, mark, lineEnd, piece);
    if (whole.ended != pieces.ended || whole.next != pieces.next || whole.next > stream.size())
        __builtin_trap();
    return 0;
}
