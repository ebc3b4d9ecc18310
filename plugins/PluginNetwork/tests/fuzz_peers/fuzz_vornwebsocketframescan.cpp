#include <cstddef>
#include <cstdint>

#include "vornwebsocketframescan.h"

namespace {

struct Outcome
{
    qint64 passed = 0;
    bool unmasked = false;
    quint64 messageBytes = 0;
};

// The scan of one stream cut into pieces of `piece` bytes.
Outcome scan(const char* data, qint64 size, qint64 piece)
{
    VornWebSocketFrameScan frames;
    Outcome outcome;
    for (qint64 at = 0; at < size; at += piece) {
        const qint64 length = qMin(piece, size - at);
        const qint64 passed = frames.feed(data + at, length);
        // One byte held back from the piece before may go on with this one.
        if (passed < 0 || passed > length + 1 || (outcome.unmasked && passed != 0))
            __builtin_trap();
        outcome.passed += passed;
        if (outcome.passed > at + length)
            __builtin_trap();
        outcome.unmasked = frames.unmasked();
    }
    outcome.messageBytes = frames.messageBytes();
    return outcome;
}

} // namespace

// A client's stream, scanned whole and in pieces of every size the first
// byte picks: the pieces must not change what is found.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const char* stream = reinterpret_cast<const char*>(data) + 1;
    const qint64 length = qint64(size) - 1;
    const Outcome whole = scan(stream, length, qMax<qint64>(length, 1));
    const Outcome pieces = scan(stream, length, data[0] % 17 + 1);
    if (whole.passed != pieces.passed || whole.unmasked != pieces.unmasked
        || whole.messageBytes != pieces.messageBytes || whole.messageBytes > quint64(length))
        __builtin_trap();
    return 0;
}
