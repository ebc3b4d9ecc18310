/*
 * Forwards device calls to the system functions behind them and sets up a format through the
 * virtual ioctl(), so that a replaced device sees those requests too.
 */
#include "ossdevice.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/soundcard.h>
#include <unistd.h>

int OssDevice::open(const QByteArray& path, int flags)
{
    // O_CLOEXEC keeps the descriptor out of programs this process starts.
    return ::open(path.constData(), flags | O_CLOEXEC);
}

int OssDevice::ioctl(int fd, unsigned long request, int* value)
{
    return ::ioctl(fd, request, value);
}

int OssDevice::reset(int fd)
{
    return ::ioctl(fd, SNDCTL_DSP_RESET, nullptr);
}

qint64 OssDevice::write(int fd, const char* data, qint64 size)
{
    return ::write(fd, data, size_t(size));
}

qint64 OssDevice::read(int fd, char* data, qint64 size)
{
    return ::read(fd, data, size_t(size));
}

void OssDevice::close(int fd)
{
    ::close(fd);
}

bool OssDevice::setUp(int fd, int bits, int channels, int rate)
{
    // A width of 16 becomes AFMT_S16_LE; one other than 8 or 16 goes through as the format number
    // itself.
    int format = bits == 8 ? AFMT_U8 : bits == 16 ? AFMT_S16_LE : bits;
    int count = channels;
    int speed = rate;
    return ioctl(fd, SNDCTL_DSP_SETFMT, &format) != -1 && ioctl(fd, SNDCTL_DSP_CHANNELS, &count) != -1
        && ioctl(fd, SNDCTL_DSP_SPEED, &speed) != -1;
}

OssDevice* OssDevice::system()
{
    static OssDevice device;
    return &device;
}
