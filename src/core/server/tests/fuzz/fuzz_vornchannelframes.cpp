#include <cstddef>
#include <cstdint>

#include "vornchannelcommand.h"
#include "vornframing.h"
#include "vornstreamdecoder.h"

// The first input byte says which side reads: with bit 7 clear the host's
// channel (its local server's client decoder, the bytes in pieces of 1 to
// 64 by the low bits, each message read as a command), else the -cmd
// client (one frame read as an answer, its value made the answer text).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray input(reinterpret_cast<const char*>(data + 1), int(size - 1));
    VornFraming framing;
    if (data[0] & 0x80) {
        const VornFraming::Decoded answer = framing.decode(input, VornFraming::DecryptFailure::ReadUndecrypted);
        VornChannelCommand::answerText(answer.value, QStringLiteral("server.info"), QStringLiteral("ask"));
        return 0;
    }
    VornStreamDecoder decoder(framing);
    const int piece = 1 + data[0] % 64;
    for (int at = 0; at < input.size(); at += piece) {
        for (const VornStreamDecoder::Event& event : decoder.feed(input.mid(at, piece), VornFraming::kDefaultMaxFrameSize)) {
            if (event.kind == VornStreamDecoder::Event::Fault)
                return 0;
            const VornChannelCommand command = VornChannelCommand::parse(event.value);
            if (command.kind == VornChannelCommand::PostQuery && command.post.isEmpty())
                __builtin_trap();
        }
    }
    return 0;
}
