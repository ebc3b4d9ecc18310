/*
 * Converts between header bytes and a WavHeader at fixed offsets, which parse() and toBytes() must
 * agree on. The small helpers read and write little-endian whatever the host's byte order is.
 * playTimeMs() works from the stored fields alone.
 */
#include "wavheader.h"

#include <limits>

#include <QtEndian>

namespace {

quint16 u16At(const QByteArray& b, int at) { return qFromLittleEndian<quint16>(b.constData() + at); }
quint32 u32At(const QByteArray& b, int at) { return qFromLittleEndian<quint32>(b.constData() + at); }

void put16(QByteArray& b, quint16 v)
{
    char le[2];
    qToLittleEndian(v, le);
    b.append(le, 2);
}

void put32(QByteArray& b, quint32 v)
{
    char le[4];
    qToLittleEndian(v, le);
    b.append(le, 4);
}

} // namespace

bool WavHeader::parse(const QByteArray& bytes, WavHeader* header)
{
    // The size test comes first: the reads after it reach up to byte 43 with no checks of their
    // own.
    if (bytes.size() < kSize || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE" || bytes.mid(12, 4) != "fmt "
        || u32At(bytes, 16) != 16 || u16At(bytes, 20) != 1 || bytes.mid(36, 4) != "data")
        return false;
    // Filled aside and copied out at the end, so a refused header leaves the caller's struct
    // untouched.
    WavHeader h;
    h.riffSize = u32At(bytes, 4);
    h.channels = u16At(bytes, 22);
    h.samplesPerSec = u32At(bytes, 24);
    h.bytesPerSec = u32At(bytes, 28);
    h.blockAlign = u16At(bytes, 32);
    h.bitsPerSample = u16At(bytes, 34);
    h.dataSize = u32At(bytes, 40);
    // Zero bits or rate would divide the play time by zero.
    if ((h.channels != 1 && h.channels != 2) || h.samplesPerSec == 0 || h.bitsPerSample == 0)
        return false;
    *header = h;
    return true;
}

QByteArray WavHeader::toBytes() const
{
    QByteArray b("RIFF");
    put32(b, riffSize);
    b.append("WAVEfmt ");
    put32(b, 16);
    put16(b, 1);
    put16(b, channels);
    put32(b, samplesPerSec);
    put32(b, bytesPerSec);
    put16(b, blockAlign);
    put16(b, bitsPerSample);
    b.append("data");
    put32(b, dataSize);
    return b;
}

int WavHeader::playTimeMs() const
{
    // Multiplied in 64 bits, as riffSize * 1000 passes 32 bits from about 4.3 million bytes on.
    // Dividing by a double keeps sample sizes under 8 bits from becoming zero bytes.
    const double ms = double(qint64(riffSize) * 1000) / (bitsPerSample * 0.125) / channels / samplesPerSec;
    // A header of a few bits at 1 Hz says weeks: the longest timer instead.
    return ms < double(std::numeric_limits<int>::max()) ? int(ms) : std::numeric_limits<int>::max();
}
