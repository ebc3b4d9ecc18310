#ifndef VORNTHREADLIMITS_H
#define VORNTHREADLIMITS_H

// How long a script thread's queue may stay idle before the thread stops
// itself (120000 ms) and how long the thread object's stop() waits for its
// worker (3000 ms). Process-wide: the object and its worker both read them,
// and tests shorten them.
class VornThreadLimits
{
public:
    static void setIdleLimitMs(int ms);
    static int idleLimitMs();
    static void setStopWaitMs(int ms);
    static int stopWaitMs();
};

#endif
