/*
 * Keeps the process-wide time limits for requests and derives a body's limit from its length.
 */
#include "vornhttpdeadline.h"

#include <climits>

namespace {

int s_idleTimeoutMs = 120000;
int s_headTimeoutMs = 30000;
int s_bodyMinRate = 1024;

} // namespace

int VornHttpDeadline::idleTimeoutMs()
{
    return s_idleTimeoutMs;
}

void VornHttpDeadline::setIdleTimeoutMs(int ms)
{
    s_idleTimeoutMs = ms;
}

int VornHttpDeadline::headTimeoutMs()
{
    return s_headTimeoutMs;
}

void VornHttpDeadline::setHeadTimeoutMs(int ms)
{
    s_headTimeoutMs = ms;
}

int VornHttpDeadline::bodyMinRate()
{
    return s_bodyMinRate;
}

void VornHttpDeadline::setBodyMinRate(int bytesPerSecond)
{
    s_bodyMinRate = bytesPerSecond;
}

int VornHttpDeadline::bodyTimeoutMs(qint64 length)
{
    // At the default rate 1048576 bytes give 1024000 ms, with the head's 30000 together 1054000.
    // The 64-bit sum is capped at INT_MAX before it is narrowed.
    const qint64 transfer = s_bodyMinRate > 0 ? qMax<qint64>(0, length) * 1000 / s_bodyMinRate : 0;
    return int(qMin<qint64>(s_headTimeoutMs + transfer, INT_MAX));
}
