#ifndef SOUNDDESTUNIX_H
#define SOUNDDESTUNIX_H

#include <QMutex>
#include <QWaitCondition>

#include "sounddestbase.h"

class OssDevice;

// The OSS playback sink: sets the device to its source's format and writes
// each frame from a thread of its own, so that the blocking write paces
// the whole pipeline at the device's sample clock.
class SoundDestUnix : public SoundDestBase
{
    Q_OBJECT
public:
    explicit SoundDestUnix(QObject* parent, OssDevice* device = nullptr);
    ~SoundDestUnix() override;

    bool hasDevice() const { return m_fd != -1; }

public slots:
    bool open(QString strId) override;
    void close() override;
    void frame(char* data, int size) override;

protected:
    void run() override;

private:
    OssDevice* m_calls;
    int m_fd = -1;
    char* m_pending = nullptr;
    int m_pendingLength = 0;
    QMutex m_lock;
    QWaitCondition m_wake;
    bool m_stop = false;
};

#endif
