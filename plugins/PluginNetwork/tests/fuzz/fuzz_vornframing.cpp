#include <QDataStream>

#include <cstddef>
#include <cstdint>

#include "vornframing.h"
#include "vornstreamdecoder.h"

// One target per transport, from the same source: VORN_FUZZ_LOCAL and
// VORN_FUZZ_TCP feed a server client's decoder in pieces and read one
// frame as the transport's client does; VORN_FUZZ_UDP reads a datagram.
// The first input byte picks the settings and the size of the pieces; a
// raw stream's second byte its line rule.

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

// What the stream decoder cut from the input in pieces, and whether it
// refused the rest.
struct Cut
{
    QList<QByteArray> messages;
    bool refused = false;
};

// A raw stream takes a second settings byte: its low bits the bound of a
// line (1 to 128 bytes, so that lines over it are common), its high bit a
// stop word instead of the stop character.
struct RawRule
{
    quint32 maxFrameSize = s_maxFrameSize;
    bool stopWord = false;
};

Cut cutStream(const QByteArray& input, quint8 settings, const RawRule& rule, int piece)
{
    VornFraming framing;
    configure(&framing, settings);
    framing.setRaw(settings & 8);
    VornStreamDecoder decoder(framing);
    const bool marked = settings & 16;
    if (marked && rule.stopWord)
        decoder.setStopWord(QStringLiteral("END"));
    else
        decoder.stopChar = marked ? '\n' : 0;
    Cut cut;
    for (int at = 0; at < input.size(); at += piece) {
        for (const VornStreamDecoder::Event& event : decoder.feed(input.mid(at, piece), rule.maxFrameSize)) {
            if (event.kind == VornStreamDecoder::Event::Message) {
                // A line longer than its bound never comes through, however
                // it arrived.
                if (marked && (settings & 8) && quint64(event.bytes) > VornFraming::maxRawLine(rule.maxFrameSize))
                    __builtin_trap();
                checkStable(event.value);
                cut.messages << VornFraming::valueStream(event.value);
            } else if (event.kind == VornStreamDecoder::Event::Fault) {
                cut.refused = true;
                return cut;
            }
        }
    }
    return cut;
}

void readStream(const QByteArray& input, quint8 settings, const RawRule& rule)
{
    const int piece = 1 + (settings >> 5) * 37;
    const Cut inPieces = cutStream(input, settings, rule, piece);
    const Cut whole = cutStream(input, settings, rule, qMax(1, input.size()));
    // Raw messages without a stop character are cut where the pieces end.
    if ((settings & 8) && !(settings & 16))
        return;
    for (int i = 0; i < inPieces.messages.size() && i < whole.messages.size(); ++i) {
        if (inPieces.messages.at(i) != whole.messages.at(i))
            __builtin_trap();
    }
    // A raw line is refused whether its end came in the same piece or not.
    if ((settings & 8) && (inPieces.messages != whole.messages || inPieces.refused != whole.refused))
        __builtin_trap();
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
    RawRule rule;
    int skipped = 1;
    if ((settings & 8) && size > 1) {
        rule.maxFrameSize = 1 + (data[1] & 0x7f);
        rule.stopWord = data[1] & 0x80;
        skipped = 2;
    }
    const QByteArray input(reinterpret_cast<const char*>(data + skipped), int(size - skipped));
#if defined(VORN_FUZZ_UDP)
    readFrame(input, settings, VornFraming::DecryptFailure::DropBroken);
#else
    readStream(input, settings, rule);
    readFrame(input, settings, VornFraming::DecryptFailure::ReadUndecrypted);
#endif
    return 0;
}
