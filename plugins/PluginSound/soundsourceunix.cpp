/*
 * Captures sound on a thread of its own: open() gets a descriptor and sets it up, start() runs the
 * read loop, and close() joins that thread through stop() before it gives the descriptor up. The
 * loop fills two buffers in turn and emits each one from the capture thread. pause() and resume()
 * are a plain stop and start, so the device stays open between them.
 */
#include "soundsourceunix.h"

#include <fcntl.h>

#include "ossdevice.h"

SoundSourceUnix::SoundSourceUnix(QObject* parent, OssDevice* device)
    : SoundSourceBase(parent)
    , m_calls(device ? device : OssDevice::system())
{
}

SoundSourceUnix::~SoundSourceUnix()
{
    close();
}

bool SoundSourceUnix::open(QString strId)
{
    if (hasDevice())
        close();
    const int fd = m_calls->open(strId.toLocal8Bit(), O_RDONLY);
    if (fd == -1)
        return false;
    if (!m_calls->setUp(fd, bitsPerSample(), channels(), samplesPerSec())) {
        // m_fd is not set yet, so close() would not release this descriptor.
        m_calls->close(fd);
        return false;
    }
    m_fd = fd;
    // No thread runs here (close() joined it), so the buffers are free.
    for (QByteArray& buffer : m_buffers)
        buffer = QByteArray(frameSize(), '\0');
    m_current = 0;
    m_name = strId;
    return true;
}

bool SoundSourceUnix::open()
{
    return open(m_name);
}

void SoundSourceUnix::start()
{
    if (hasDevice() && !isRunning()) {
        // Cleared here and not in run(), so a stop() that comes before the thread gets going still
        // ends the loop after one frame.
        m_stop.storeRelaxed(0);
        QThread::start();
    }
}

void SoundSourceUnix::run()
{
    if (!hasDevice())
        return;
    do {
        QByteArray& buffer = m_buffers[m_current];
        m_calls->read(m_fd, buffer.data(), buffer.size());
        emit frame(buffer.data(), buffer.size());
        m_current = 1 - m_current;
    } while (m_stop.loadRelaxed() == 0);
}

void SoundSourceUnix::stop()
{
    if (hasDevice())
        m_calls->reset(m_fd);
    m_stop.storeRelaxed(1);
    wait();
}

void SoundSourceUnix::close()
{
    if (!hasDevice())
        return;
    stop();
    m_calls->close(m_fd);
    m_fd = -1;
    emit closed();
}

void SoundSourceUnix::pause()
{
    stop();
}

void SoundSourceUnix::resume()
{
    start();
}

void SoundSourceUnix::synch()
{
}
