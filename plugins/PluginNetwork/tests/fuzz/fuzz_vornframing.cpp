#include <QDataStream>

#include <cstddef>
#include <cstdint>

#include "vornframing.h"
#include "vornstreamdecoder.h"

// One target per transport, from the same source: VORN_FUZZ_LOCAL and
// VORN_FUZZ_TCP feed a server client's decoder in pieces and read one
// frame as the transport's client does; VORN_FUZZ_UDP reads a datagram.
// The first input byte picks the settings and the size of the pieces.

namespace {

const quint32 s_maxFrameSize = 1 << 20;

void configure(VornFraming* framing, quint8 settings)
{
    framing->setMaxFrameSize(s_maxFrameSize);
    framing->setProtoSelf(settings & 1);
    framing->setBin(settings & 2);
    if (settings & 4) {
        framing->setPassword(QStringLiteral("fuzz"));
        framing->setCrypt(true);
    }
}

// What a decoder let through is a value the peers write: sent on, it
// reads back.
void checkStable(const QVariant& value)
{
    VornFraming framing;
    framing.setMaxFrameSize(s_maxFrameSize);
    const QByteArray frame = framing.encode(value);
    if (frame.isEmpty())
        return;
    if (framing.decode(frame, VornFraming::DecryptFailure::Drop).outcome != VornFraming::Decoded::Message)
        __builtin_trap();
}

// The messages the stream decoder cuts from the input in pieces.
QList<QByteArray> cutStream(const QByteArray& input, quint8 settings, int piece)
{
    VornFraming framing;
    configure(&framing, settings);
    framing.setRaw(settings & 8);
    VornStreamDecoder decoder(framing);
    decoder.stopChar = (settings & 16) ? '\n' : 0;
    QList<QByteArray> seen;
    for (int at = 0; at < input.size(); at += piece) {
        for (const VornStreamDecoder::Event& event : decoder.feed(input.mid(at, piece), s_maxFrameSize)) {
            if (event.kind == VornStreamDecoder::Event::Message) {
                checkStable(event.value);
                seen << VornFraming::valueStream(event.value);
            } else if (event.kind == VornStreamDecoder::Event::Fault) {
                return seen;
            }
        }
    }
    return seen;
}

void readStream(const QByteArray& input, quint8 settings)
{
    const int piece = 1 + (settings >> 5) * 37;
    const QList<QByteArray> inPieces = cutStream(input, settings, piece);
    const QList<QByteArray> whole = cutStream(input, settings, qMax(1, input.size()));
    // Raw messages without a stop character are cut where the pieces end.
    if ((settings & 8) && !(settings & 16))
        return;
    for (int i = 0; i < inPieces.size() && i < whole.size(); ++i) {
        if (inPieces.at(i) != whole.at(i))
            __builtin_trap();
    }
}

void readFrame(const QByteArray& input, quint8 settings, VornFraming::DecryptFailure policy)
{
    VornFraming framing;
    configure(&framing, settings);
    const VornFraming::Decoded decoded = framing.decode(input, policy);
    if (decoded.outcome == VornFraming::Decoded::Message && policy != VornFraming::DecryptFailure::ReadUndecrypted)
        checkStable(decoded.value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
#if defined(VORN_FUZZ_TCP)
    // A TCP server writes the header extension from the start.
    const quint8 settings = data[0] | 1;
#else
    const quint8 settings = data[0];
#endif
    const QByteArray input(reinterpret_cast<const char*>(data + 1), int(size - 1));
#if defined(VORN_FUZZ_UDP)
    readFrame(input, settings, VornFraming::DecryptFailure::DropBroken);
#else
    readStream(input, settings);
    readFrame(input, settings, VornFraming::DecryptFailure::ReadUndecrypted);
#endif
    return 0;
}
