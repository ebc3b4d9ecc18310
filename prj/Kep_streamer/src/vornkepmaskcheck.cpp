/*
 * Steps from one WebSocket header to the next, skipping payloads by their announced length, and
 * stops at an unmasked frame or where the bytes run out.
 */
#include "vornkepmaskcheck.h"

namespace {

constexpr quint8 maskBit = 0x80;
constexpr quint8 lengthBits = 0x7F;
constexpr quint8 length16 = 126;
constexpr quint8 length64 = 127;
constexpr int maskKeyBytes = 4;

int extendedLengthBytes(quint8 length)
{
    return length == length16 ? 2 : length == length64 ? 8 : 0;
}

quint64 payloadLength(const quint8* header)
{
    const quint8 length = header[1] & lengthBits;
    const int extended = extendedLengthBytes(length);
    if (extended == 0)
        return length;
    quint64 value = 0;
    // The extended length is big-endian: bytes 01 00 give 256.
    for (int i = 0; i < extended; ++i)
        value = value << 8 | header[2 + i];
    return value;
}

} // namespace

VornKepMaskCheck::Step VornKepMaskCheck::check(const char* data, qint64 size, quint64 payloadLeft)
{
    const auto* bytes = reinterpret_cast<const quint8*>(data);
    Step step;
    qint64 at = 0;
    for (;;) {
        const quint64 inPayload = qMin<quint64>(payloadLeft, quint64(size - at));
        at += qint64(inPayload);
        payloadLeft -= inPayload;
        if (payloadLeft > 0 || size - at < 2)
            break;
        // The mask bit is in the second byte, so a frame is refused before the rest of its header
        // has come.
        if (!(bytes[at + 1] & maskBit)) {
            step.unmasked = true;
            break;
        }
        const qint64 header = 2 + extendedLengthBytes(bytes[at + 1] & lengthBits) + maskKeyBytes;
        if (size - at < header)
            break;
        payloadLeft = payloadLength(bytes + at);
        at += header;
    }
    // With 8 bytes of a masked frame of payload 5, the header takes 6: passable is 8 and
    // payloadLeft 3.
    step.passable = at;
    step.payloadLeft = payloadLeft;
    return step;
}
