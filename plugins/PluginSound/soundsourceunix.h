#ifndef SOUNDSOURCEUNIX_H
#define SOUNDSOURCEUNIX_H

#include <QAtomicInt>
#include <QByteArray>

#include "soundsourcebase.h"

class OssDevice;

// The OSS capture source: sets a recording device to its own format and
// hands out each frame as soon as its thread has read it; the device sets
// the pace, so synch() does nothing.
class SoundSourceUnix : public SoundSourceBase
{
    Q_OBJECT
public:
    explicit SoundSourceUnix(QObject* parent, OssDevice* device = nullptr);
    ~SoundSourceUnix() override;

    bool hasDevice() const { return m_fd != -1; }

public slots:
    bool open(QString strId) override;
    bool open() override;
    void close() override;
    void start() override;
    void stop() override;
    void pause() override;
    void resume() override;
    void synch() override;

protected:
    void run() override;

private:
    OssDevice* m_calls;
    int m_fd = -1;
    QAtomicInt m_stop;
    QByteArray m_buffers[2];
    int m_current = 0;
    QString m_name;
};

#endif
