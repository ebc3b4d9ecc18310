/*
 * Plays frames through a thread that frame() starts on demand and close() joins. frame() hands
 * over a pointer, run() writes the data to the device, and synch() then asks the source for more.
 * m_lock guards the pending frame and m_stop, which both threads use; the descriptor changes only
 * while the thread is not running.
 */
#include "sounddestunix.h"

#include <QFile>
#include <QMutexLocker>

#include <fcntl.h>

#include "ossdevice.h"

SoundDestUnix::SoundDestUnix(QObject* parent, OssDevice* device)
    : SoundDestBase(parent)
    , m_calls(device ? device : OssDevice::system())
{
}

SoundDestUnix::~SoundDestUnix()
{
    close();
    wait();
}

bool SoundDestUnix::open(QString strId)
{
    if (hasDevice())
        close();
    SoundSourceBase* source = soundSource();
    if (!source || !QFile::exists(strId))
        return false;
    const int fd = m_calls->open(strId.toLocal8Bit(), O_WRONLY);
    if (fd == -1)
        return false;
    if (!m_calls->setUp(fd, source->bitsPerSample(), source->channels(), source->samplesPerSec())) {
        m_calls->close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

void SoundDestUnix::frame(char* data, int size)
{
    if (!soundSource() || !hasDevice())
        return;
    QMutexLocker lock(&m_lock);
    // Only the pointer is kept, so the source must leave this buffer alone until synch().
    m_pending = data;
    m_pendingLength = size;
    if (!isRunning()) {
        // Cleared here, not in the thread: a close() right after the start
        // must not be forgotten by a thread that starts late.
        m_stop = false;
        start();
    }
    m_wake.wakeAll();
}

void SoundDestUnix::run()
{
    for (;;) {
        const char* data = nullptr;
        int length = 0;
        {
            QMutexLocker lock(&m_lock);
            while (!m_pending && !m_stop)
                m_wake.wait(&m_lock);
            if (m_stop)
                return;
            data = m_pending;
            length = m_pendingLength;
        }
        // Written without the lock, so that close() can take it while the write blocks.
        m_calls->write(m_fd, data, length);
        {
            QMutexLocker lock(&m_lock);
            // Cleared before synch(), or the clearing could wipe out the next frame.
            m_pending = nullptr;
            m_pendingLength = 0;
        }
        emit synch();
    }
}

void SoundDestUnix::close()
{
    if (!hasDevice())
        return;
    // The reset ends a write that blocks on a full device.
    m_calls->reset(m_fd);
    {
        QMutexLocker lock(&m_lock);
        m_stop = true;
        m_pending = nullptr;
        m_wake.wakeAll();
    }
    // Joined before the descriptor is closed, so the thread cannot write to a closed one.
    wait();
    m_calls->close(m_fd);
    m_fd = -1;
}
