#include <cstddef>
#include <cstdint>

#include "vorndebugpacket.h"

namespace {

// What a payload of `size` bytes can hold: its texts take at least as many
// bytes as their characters, and each pair at least its two length fields.
bool boundedBy(const VornDebugPacket::Command& command, int size)
{
    qint64 held = 0;
    for (const auto& watch : command.watches)
        held += 8 + 2 * (watch.first.size() + watch.second.size());
    return held <= size;
}

} // namespace

// The first input byte cuts the rest of a debugger link's bytes into pieces
// of 1 to 64 by its low bits; each whole payload is decoded.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray input(reinterpret_cast<const char*>(data + 1), int(size - 1));
    VornDebugFrameReader reader;
    const int piece = 1 + data[0] % 64;
    for (int at = 0; at < input.size(); at += piece) {
        reader.append(input.mid(at, piece));
        QByteArray payload;
        while (reader.next(&payload)) {
            const VornDebugPacket::Command command = VornDebugPacket::decode(payload);
            if (command.refusal != VornDebugPacket::Refusal::None && !command.watches.isEmpty())
                __builtin_trap();
            if (!boundedBy(command, payload.size()))
                __builtin_trap();
        }
        if (reader.spoiled())
            return 0;
    }
    return 0;
}
