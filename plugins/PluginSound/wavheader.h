#ifndef WAVHEADER_H
#define WAVHEADER_H

#include <QByteArray>

// The canonical 44-byte header of a plain PCM WAV file, read from bytes and
// written for a recording. Only this layout is taken: a format chunk of 16
// bytes right before the data chunk.
struct WavHeader
{
    static constexpr int kSize = 44;

    quint32 riffSize = 36;
    quint16 channels = 0;
    quint32 samplesPerSec = 0;
    quint32 bytesPerSec = 0;
    quint16 blockAlign = 0;
    quint16 bitsPerSample = 0;
    quint32 dataSize = 0;

    // False for any other layout, and for a format the pipeline cannot
    // divide by (no bits, no rate).
    static bool parse(const QByteArray& bytes, WavHeader* header);
    QByteArray toBytes() const;
    // The play time the RIFF size gives, in ms.
    int playTimeMs() const;
};

#endif
