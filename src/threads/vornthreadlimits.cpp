/*
 * Holds two process-wide limits in milliseconds as atomics, so one thread may set them while
 * another reads without a lock.
 */
#include "vornthreadlimits.h"

#include <atomic>

namespace {

std::atomic<int> s_idleLimitMs{120000};
std::atomic<int> s_stopWaitMs{3000};

} // namespace

void VornThreadLimits::setIdleLimitMs(int ms)
{
    s_idleLimitMs.store(ms);
}

int VornThreadLimits::idleLimitMs()
{
    return s_idleLimitMs.load();
}

void VornThreadLimits::setStopWaitMs(int ms)
{
    s_stopWaitMs.store(ms);
}

int VornThreadLimits::stopWaitMs()
{
    return s_stopWaitMs.load();
}
