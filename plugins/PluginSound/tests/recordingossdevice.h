#ifndef RECORDINGOSSDEVICE_H
#define RECORDINGOSSDEVICE_H

#include <QByteArray>
#include <QMutex>
#include <QStringList>

#include "ossdevice.h"

// A sound device that records the calls made on it and keeps what is
// written; `refuse` names an ioctl it answers with -1.
class RecordingOssDevice : public OssDevice
{
public:
    int open(const QByteArray& path, int flags) override;
    int ioctl(int fd, unsigned long request, int* value) override;
    int reset(int fd) override;
    qint64 write(int fd, const char* data, qint64 size) override;
    qint64 read(int fd, char* data, qint64 size) override;
    void close(int fd) override;

    QStringList calls() const;
    QByteArray written() const;

    // The descriptor open() hands out: 0 by default, a valid one.
    int descriptor = 0;
    QString refuse;

private:
    void record(const QString& call);

    mutable QMutex m_lock;
    QStringList m_calls;
    QByteArray m_written;
};

#endif
