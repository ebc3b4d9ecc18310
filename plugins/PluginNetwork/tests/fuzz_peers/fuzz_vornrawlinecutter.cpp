#include <cstddef>
#include <cstdint>

#include <QList>

#include "vornrawlinecutter.h"

namespace {

// The lines of a stream cut in pieces of `piece` bytes; an empty entry
// for each refusal.
QList<QByteArray> cut(const QByteArray& stream, const QByteArray& mark, bool byWord, quint32 maxFrameSize, int piece)
{
    VornRawLineCutter cutter;
    QList<QByteArray> lines;
    QByteArray buffer;
    for (int at = 0; at < stream.size(); at += piece) {
        buffer += stream.mid(at, piece);
        // Each pass takes bytes off the buffer or waits.
        const int passes = buffer.size() + 1;
        for (int pass = 0; pass < passes; ++pass) {
            const VornRawLineCutter::Cut next = byWord ? cutter.byStopWord(&buffer, mark, maxFrameSize)
                                                       : cutter.byStopChar(&buffer, mark.at(0), maxFrameSize);
            if (next.outcome == VornRawLineCutter::Outcome::Waiting)
                break;
            const QByteArray line = buffer.left(next.length);
            buffer.remove(0, next.length);
            if (quint32(line.size()) > maxFrameSize || (!line.isEmpty() && !line.endsWith(byWord ? '\n' : mark.at(0))))
                __builtin_trap();
            lines << line;
        }
        // A refused line's rest leaves at most what could begin the mark.
        if (buffer.size() > qMax(int(maxFrameSize), mark.size() - 1))
            __builtin_trap();
    }
    return lines;
}

} // namespace

// The first byte picks the mark's length (1 to 4), the stop word rule or
// the stop byte, and the size of the pieces; the second the bound (1 to
// 64); the mark's bytes come next. Cut whole or in pieces, the stream must
// give the same lines and refusals. A stop word with a line feed before its
// end never matches a line, so such words are passed over.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const bool byWord = data[0] & 4;
    const int markSize = byWord ? (data[0] & 3) + 1 : 1;
    if (size < size_t(2 + markSize))
        return 0;
    const int piece = (data[0] >> 3) + 1;
    const quint32 maxFrameSize = data[1] % 64 + 1;
    const QByteArray mark(reinterpret_cast<const char*>(data) + 2, markSize);
    if (byWord && mark.left(markSize - 1).contains('\n'))
        return 0;
    const QByteArray stream(reinterpret_cast<const char*>(data) + 2 + markSize, int(size) - 2 - markSize);
    if (cut(stream, mark, byWord, maxFrameSize, qMax(stream.size(), 1))
        != cut(stream, mark, byWord, maxFrameSize, piece))
        __builtin_trap();
    return 0;
}
