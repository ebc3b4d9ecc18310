#include <cstddef>
#include <cstdint>

#include "vorndebugpacket.h"
#include "vornpeerowner.h"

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

// The first input byte says which reader takes the rest: with bit 7 clear a
// debugger link (the bytes in pieces of 1 to 64 by the low bits, each whole
// payload decoded), else the socket table, searched for one peer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray input(reinterpret_cast<const char*>(data + 1), int(size - 1));
    if (data[0] & 0x80) {
        const VornPeerOwner::Endpoint peer{QHostAddress(QStringLiteral("127.0.0.1")), 4660};
        const VornPeerOwner::Endpoint local{QHostAddress(QStringLiteral("::ffff:127.0.0.1")), 8080};
        VornPeerOwner::find(input, peer, local);
        return 0;
    }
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
