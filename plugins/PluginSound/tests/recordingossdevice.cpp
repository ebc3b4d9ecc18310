/*
 * Plays the part of a sound device without touching one: each call is turned into a line of text
 * such as "SPEED 0 11025" and then answered with success, apart from the ioctl named in refuse.
 * The lock covers the call list and the written bytes, because a capture thread may call in while
 * the test reads them.
 */
#include "recordingossdevice.h"

#include <QMutexLocker>

#include <sys/soundcard.h>

void RecordingOssDevice::record(const QString& call)
{
    QMutexLocker lock(&m_lock);
    m_calls << call;
}

int RecordingOssDevice::open(const QByteArray& path, int flags)
{
    // The mask keeps the access mode alone: 0 for reading, 1 for writing, 2 for both.
    record(QStringLiteral("open %1 %2").arg(QString::fromLocal8Bit(path)).arg(flags & 3));
    return descriptor;
}

int RecordingOssDevice::ioctl(int fd, unsigned long request, int* value)
{
    const QString name = request == SNDCTL_DSP_SETFMT     ? QStringLiteral("SETFMT")
                         : request == SNDCTL_DSP_CHANNELS ? QStringLiteral("CHANNELS")
                         : request == SNDCTL_DSP_SPEED    ? QStringLiteral("SPEED")
                                                          : QString::number(request);
    // Recorded before the answer is chosen, so a refused request shows up in the list too.
    record(QStringLiteral("%1 %2 %3").arg(name).arg(fd).arg(*value));
    return name == refuse ? -1 : 0;
}

int RecordingOssDevice::reset(int fd)
{
    record(QStringLiteral("RESET %1").arg(fd));
    return 0;
}

qint64 RecordingOssDevice::write(int fd, const char* data, qint64 size)
{
    // record() takes the lock itself and the mutex is not recursive, so it has to finish before
    // the lock below.
    record(QStringLiteral("write %1 %2").arg(fd).arg(size));
    QMutexLocker lock(&m_lock);
    m_written.append(data, int(size));
    return size;
}

qint64 RecordingOssDevice::read(int fd, char* data, qint64 size)
{
    record(QStringLiteral("read %1 %2").arg(fd).arg(size));
    std::fill(data, data + size, char(fd + 1));
    return size;
}

void RecordingOssDevice::close(int fd)
{
    record(QStringLiteral("close %1").arg(fd));
}

QStringList RecordingOssDevice::calls() const
{
    QMutexLocker lock(&m_lock);
    return m_calls;
}

QByteArray RecordingOssDevice::written() const
{
    QMutexLocker lock(&m_lock);
    return m_written;
}
