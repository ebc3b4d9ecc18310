/*
 * Holds one set of values for the whole process and bounds what the setters write; direct writes
 * to the fields are not bounded.
 */
#include "vornserverprocess.h"

#include <QtGlobal>

namespace {

constexpr int kTimeoutEndMinMs = 1000;
constexpr int kTimeoutEndMaxMs = 600000;
constexpr int kDelayAnsMaxMs = 1000;

} // namespace

VornServerProcess& VornServerProcess::instance()
{
    static VornServerProcess state;
    return state;
}

void VornServerProcess::setTimeoutEnd(int ms)
{
    // For example, 0 becomes 1000 and 700000 becomes 600000.
    timeoutEnd = qBound(kTimeoutEndMinMs, ms, kTimeoutEndMaxMs);
}

void VornServerProcess::setDelayAnsMs(int ms)
{
    delayAnsMs = qBound(0, ms, kDelayAnsMaxMs);
}

void VornServerProcess::setMaxSizeBodyPOST(int bytes)
{
    maxSizeBodyPOST = bytes < 1 ? kDefaultBodyLimit : bytes;
}

void VornServerProcess::setStatFileCacheSec(int sec)
{
    statFileCacheSec = qMax(0, sec);
}
