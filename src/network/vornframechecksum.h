#ifndef VORNFRAMECHECKSUM_H
#define VORNFRAMECHECKSUM_H

#include <QtGlobal>

// The CRC-16 of ISO 3309 (X.25) that the frame's header extension carries,
// the same value as Qt's qChecksum, computed sixteen bytes a step over
// tables: a 64 KiB frame is checked several times per round trip.
class VornFrameChecksum
{
public:
    VornFrameChecksum() = delete;

    static quint16 of(const char* data, qsizetype length);
};

#endif
