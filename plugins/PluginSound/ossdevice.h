#ifndef OSSDEVICE_H
#define OSSDEVICE_H

#include <QByteArray>

// The calls the OSS classes make on a sound device file. This class makes
// them on the system; tests put a recording one in its place.
class OssDevice
{
public:
    virtual ~OssDevice() = default;

    // A descriptor (0 included) or -1.
    virtual int open(const QByteArray& path, int flags);
    virtual int ioctl(int fd, unsigned long request, int* value);
    virtual int reset(int fd);
    virtual qint64 write(int fd, const char* data, qint64 size);
    virtual qint64 read(int fd, char* data, qint64 size);
    virtual void close(int fd);

    // The sample format, channel count and rate, in this order; false when
    // the device refuses one of them.
    bool setUp(int fd, int bits, int channels, int rate);

    // The system's device calls, shared by every object that was given none.
    static OssDevice* system();
};

#endif
