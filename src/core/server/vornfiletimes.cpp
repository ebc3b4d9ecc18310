/*
 * Writes file times with utimensat and the machine's clock with settimeofday, both from a
 * QDateTime split into whole seconds and a remainder. The clock goes through a replaceable
 * function, whose errno result setSystemClock turns into a log line and a bool.
 */
#include "vornfiletimes.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>

#include "vornlog.h"
#include "vorntextfunctions.h"

namespace {

constexpr int kAllBits = 7;
constexpr qint64 kNanosPerMilli = 1000000;
constexpr qint64 kMicrosPerMilli = 1000;

int systemClock(const timeval& time)
{
    return ::settimeofday(&time, nullptr) == 0 ? 0 : errno;
}

} // namespace

bool VornFileTimes::set(const QString& fileName, const QDateTime& dt, int bits)
{
    // A mask of the creation bit alone is refused, as nothing could be written; 3 passes and sets
    // the access time alone.
    if (bits < Creation || bits > kAllBits || !(bits & (LastAccess | LastWrite)) || !dt.isValid())
        return false;
    const qint64 ms = dt.toMSecsSinceEpoch();
    qint64 seconds = ms / 1000;
    qint64 rest = ms % 1000;
    // Division truncates toward zero, but tv_nsec must not be negative: -1500 ms gives -1 and
    // -500, corrected to -2 s and 500 ms.
    if (rest < 0) {
        rest += 1000;
        --seconds;
    }
    const QByteArray path = QFile::encodeName(fileName);
    if (path.isEmpty())
        return false;
    timespec times[2];
    for (timespec& time : times) {
        time.tv_sec = time_t(seconds);
        time.tv_nsec = long(rest * kNanosPerMilli);
    }
    // Entry 0 is the access time, entry 1 the modification time; UTIME_OMIT leaves one as it is on
    // disk.
    if (!(bits & LastAccess))
        times[0].tv_nsec = UTIME_OMIT;
    if (!(bits & LastWrite))
        times[1].tv_nsec = UTIME_OMIT;
    return ::utimensat(AT_FDCWD, path.constData(), times, 0) == 0;
}

VornFileTimes::ClockSetter& VornFileTimes::clockSetter()
{
    static ClockSetter setter = systemClock;
    return setter;
}

int VornFileTimes::setClock(const QDateTime& dt)
{
    const qint64 ms = dt.toMSecsSinceEpoch();
    timeval time;
    time.tv_sec = time_t(ms / 1000);
    time.tv_usec = suseconds_t((ms % 1000) * kMicrosPerMilli);
    return clockSetter()(time);
}

bool VornFileTimes::setSystemClock(QObject* owner, const QDateTime& dt)
{
    const int error = setClock(dt);
    if (error != 0) {
        VLOG_FROM(owner, __FILE__, __FUNCTION__,
                  QStringLiteral("SetSystemTime() failed err %1").arg(VornTextFunctions::lastErrorString(error)), LogFailure);
        return false;
    }
    VLOG_FROM(owner, __FILE__, __FUNCTION__,
              QStringLiteral("SetSystemTime() successful %1").arg(dt.toString(QStringLiteral("yyyy-MM-dd-hh:mm:ss.zzz"))),
              LogWarning);
    return true;
}
