#ifndef VORNKEPFRAME_H
#define VORNKEPFRAME_H

#include <QtGlobal>

#include <cstring>

// The measuring device's frame: a 56-byte little-endian header and 4-byte
// (kind 1) or 8-byte (kind 2) samples. Every read is checked against the end
// of the bytes it is given.
class VornKepFrame
{
public:
    static constexpr quint32 marker = 0x12345678;
    // The marker's first byte on the wire.
    static constexpr char markerFirstByte = char(marker & 0xFF);
    static constexpr int headerSize = 56;
    static constexpr int maxCount = 13000;
    static constexpr int maxLength = headerSize + 8 * maxCount;
    // The marker, kind and count lie in the first 19 bytes.
    static constexpr int checkedBytes = 19;
    // Seconds from 1970-01-01 to 2000-01-01.
    static constexpr qint64 epoch2000 = 946684800;

    // 0 when no valid header starts at `pos` inside the `size` bytes, else the
    // frame's length (which may run past `size`).
    static int lengthAt(const char* data, qint64 size, qint64 pos);
    // A valid header whose whole frame lies inside the bytes.
    static bool completeAt(const char* data, qint64 size, qint64 pos);

    // These read a frame whose header has been checked.
    static quint8 kind(const char* frame) { return quint8(frame[4]); }
    static quint16 count(const char* frame) { return read<quint16>(frame + 17); }
    static qint8 channel(const char* frame) { return qint8(frame[16]); }
    static quint64 timeMs(const char* frame);
    static qint64 seconds2000(const char* frame);

    template <typename T>
    static T read(const char* at)
    {
        // The wire is little-endian, as is every machine the relay runs on.
        T value;
        std::memcpy(&value, at, sizeof value);
        return value;
    }
};

#endif
