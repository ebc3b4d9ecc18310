#ifndef VORNHALTWAIT_H
#define VORNHALTWAIT_H

#include "vornstatus.h"

// When the wait before a halt may end: the server has come to rest, started
// (Initialized), stopped, or with its posts ended. Any other state is on its
// way to one of these, which halt() takes.
class VornHaltWait
{
public:
    VornHaltWait() = delete;

    static bool settled(int status)
    {
        return status == VornStatus::Initialized || status == VornStatus::Stopped
            || status == VornStatus::PostsStopped;
    }
};

#endif
