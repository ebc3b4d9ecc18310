/*
 * Divides three fixed limits by one shared atomic divisor at each call, so a new divisor affects
 * limits asked for later but not a timer already started.
 */
#include "vornserialclocks.h"

#include <QAtomicInt>

namespace {

constexpr int kIdleCloseMs = 90000;
constexpr int kQueueRemovalMs = 150000;
constexpr int kRateResetMs = 120000;

QAtomicInt s_divisor(1);

int scaled(int ms)
{
    return ms / s_divisor.loadRelaxed();
}

} // namespace

int VornSerialClocks::idleCloseMs()
{
    return scaled(kIdleCloseMs);
}

int VornSerialClocks::queueRemovalMs()
{
    return scaled(kQueueRemovalMs);
}

int VornSerialClocks::rateResetMs()
{
    return scaled(kRateResetMs);
}

void VornSerialClocks::setDivisor(int divisor)
{
    // Clamped because scaled() divides by it: 0 is stored as 1.
    s_divisor.storeRelaxed(divisor < 1 ? 1 : divisor);
}

int VornSerialClocks::divisor()
{
    return s_divisor.loadRelaxed();
}
