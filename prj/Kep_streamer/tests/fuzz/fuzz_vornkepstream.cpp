#include <QBuffer>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vornkepframe.h"
#include "vornkepmessage.h"
#include "vornkepsnapshot.h"
#include "vornkepstream.h"

namespace {

struct Outcome
{
    QVector<int> frames;
    QVector<QMap<qint8, int>> tables;
    bool wrapped = false;
};

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// Every hand-over names a whole frame of its kind, and its message is made.
void checkHandOver(const VornKepStream& stream, const VornKepStream::HandOver& handOver, Outcome& outcome)
{
    if (handOver.position >= 0) {
        check(VornKepFrame::completeAt(stream.data(), stream.fill(), handOver.position));
        check(!VornKepMessage::frame(stream.data(), stream.capacity(), handOver.position).isEmpty());
        outcome.frames << handOver.position;
        return;
    }
    check(!handOver.table.isEmpty());
    for (const int pos : handOver.table)
        check(VornKepFrame::completeAt(stream.data(), stream.fill(), pos));
    check(!VornKepMessage::table(stream.data(), stream.capacity(), handOver.table).isEmpty());
    outcome.tables << handOver.table;
}

// The stream cut into pieces of `piece` bytes, then both snapshots of it.
Outcome run(const char* data, size_t size, size_t piece, quint16 interval)
{
    VornKepStream stream(0);
    stream.allocate();
    stream.setInterval(interval);
    Outcome outcome;
    piece = qMin(piece, size_t(stream.chunkLimit()));
    for (size_t at = 0; at < size; at += piece) {
        const qint64 length = qint64(qMin(piece, size - at));
        bool wrapped = false;
        std::memcpy(stream.reserve(length, &wrapped), data + at, size_t(length));
        outcome.wrapped = outcome.wrapped || wrapped;
        stream.commit(length);
        const VornKepStream::Run result = stream.parse(true);
        for (const VornKepStream::HandOver& handOver : result.handOvers)
            checkHandOver(stream, handOver, outcome);
    }
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    check(VornKepSnapshot::writeBuf(out, stream.data(), stream.capacity(), stream.fill()));
    check(VornKepSnapshot::writeCsv(out, VornKepSnapshot::csvFrame(stream)));
    return outcome;
}

} // namespace

// The first two bytes pick the piece size and the interval; the pieces must
// not change what is found while the buffer is not restarted.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const char* stream = reinterpret_cast<const char*>(data) + 2;
    const size_t length = size - 2;
    const size_t piece = data[0] % 97 + 1;
    const quint16 interval = data[1];
    const Outcome whole = run(stream, length, qMax<size_t>(length, 1), interval);
    const Outcome pieces = run(stream, length, piece, interval);
    check(whole.wrapped || pieces.wrapped || (whole.frames == pieces.frames && whole.tables == pieces.tables));
    return 0;
}
