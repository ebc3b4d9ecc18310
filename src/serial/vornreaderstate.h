#ifndef VORNREADERSTATE_H
#define VORNREADERSTATE_H

#include <QAtomicInt>

#include "vornportbuffers.h"

// What a direct port and its reader thread share: the request to stop and
// the two buffers between the script and the device.
struct VornReaderState
{
    bool halted() const { return haltFlag.loadAcquire() == 1; }

    QAtomicInt haltFlag;
    VornPortBuffers buffers;
};

#endif
