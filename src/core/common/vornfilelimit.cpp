/*
 * Works on the process's descriptor limit through getrlimit and setrlimit, and computes how many
 * descriptors of a given limit to hold back from client connections.
 */
#include "vornfilelimit.h"

#include <QFile>

#include <sys/resource.h>

namespace {

const char* const kKernelCeiling = "/proc/sys/fs/nr_open";
constexpr quint64 kFallbackCeiling = 1048576;
constexpr int kLeastReserve = 32;
constexpr int kReserveShare = 8;

quint64 kernelCeiling()
{
    QFile file{QLatin1String(kKernelCeiling)};
    bool ok = false;
    const quint64 value = file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toULongLong(&ok) : 0;
    return ok && value > 0 ? value : kFallbackCeiling;
}

} // namespace

VornFileLimit::Raise VornFileLimit::raiseToHard()
{
    Raise result;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return result;
    result.before = limit.rlim_cur;
    result.after = limit.rlim_cur;
    // An unlimited hard limit gives no number to ask for, so the kernel's ceiling stands in.
    const rlim_t target = limit.rlim_max == RLIM_INFINITY ? rlim_t(kernelCeiling()) : limit.rlim_max;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < target) {
        limit.rlim_cur = target;
        // When the call fails, after keeps the old value.
        if (::setrlimit(RLIMIT_NOFILE, &limit) == 0)
            result.after = target;
    }
    return result;
}

quint64 VornFileLimit::current()
{
    rlimit limit{};
    return ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? quint64(limit.rlim_cur) : 0;
}

int VornFileLimit::reserve(quint64 limit)
{
    // An eighth, held between 32 and 1024: 1024 gives 128, 100 gives 32, 1048576 gives 1024.
    return int(qMax<quint64>(kLeastReserve, qMin<quint64>(limit / kReserveShare, 1024)));
}
