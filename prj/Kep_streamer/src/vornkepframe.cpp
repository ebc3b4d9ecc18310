/*
 * Checks a device frame's header in raw bytes, works out the whole frame's length from it, and
 * converts its time fields.
 */
#include "vornkepframe.h"

int VornKepFrame::lengthAt(const char* data, qint64 size, qint64 pos)
{
    if (!data || pos < 0 || size - pos < checkedBytes)
        return 0;
    const char* frame = data + pos;
    if (read<quint32>(frame) != marker)
        return 0;
    const quint8 frameKind = kind(frame);
    const int frameCount = count(frame);
    if ((frameKind != 1 && frameKind != 2) || frameCount > maxCount)
        return 0;
    // The largest count in the wider kind gives exactly maxLength; a kind 1 frame of 100 samples
    // gives 56 + 4 * 100 = 456.
    return headerSize + (frameKind == 1 ? 4 : 8) * frameCount;
}

bool VornKepFrame::completeAt(const char* data, qint64 size, qint64 pos)
{
    const int length = lengthAt(data, size, pos);
    return length > 0 && pos + length <= size;
}

// Through double precision and back, truncating, as the device's own
// software computes it: clients compare these times with its.
quint64 VornKepFrame::timeMs(const char* frame)
{
    // 1 s and 2500000 ns make 1002.5 ms, returned as 1002.
    const double nanoseconds = double(read<quint32>(frame + 8)) * 1e9 + double(read<quint32>(frame + 12));
    return quint64(double(quint64(nanoseconds)) / 1e6);
}

qint64 VornKepFrame::seconds2000(const char* frame)
{
    return qint64(read<quint32>(frame + 8)) - epoch2000;
}
