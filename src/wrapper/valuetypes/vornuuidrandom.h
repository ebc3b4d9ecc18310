#ifndef VORNUUIDRANDOM_H
#define VORNUUIDRANDOM_H

#include "vornuuid.h"

// Random (version 4) UUIDs from four seeded engines. Each call seeds a new
// engine and drops it, so no state is shared between calls or threads.
class VornUuidRandom
{
public:
    VornUuidRandom() = delete;

    // MT19937 seeded from the random device.
    static VornUuid mt19937();
    // MT19937 seeded from libcrypto's random bytes.
    static VornUuid randSsl();
    // The RANLUX24 and RANLUX48 base engines, seeded from the random device.
    static VornUuid ranlux24();
    static VornUuid ranlux48();
};

#endif
