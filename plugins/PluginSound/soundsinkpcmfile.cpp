#include "soundsinkpcmfile.h"

#include <QCoreApplication>

#include "wavheader.h"

SoundSinkPcmFile::SoundSinkPcmFile(QObject* parent)
    : SoundDestBase(parent)
{
}

SoundSinkPcmFile::~SoundSinkPcmFile()
{
    close();
}

bool SoundSinkPcmFile::open(QString fileName)
{
    if (!soundSource())
        return false;
    if (m_file.isOpen())
        close();
    m_file.setFileName(fileName);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    m_total = 0;
    writeHeader();
    return true;
}

void SoundSinkPcmFile::writeHeader()
{
    if (!soundSource() || !m_file.isOpen())
        return;
    WavHeader header;
    header.riffSize = m_total + 36;
    header.channels = channels();
    header.samplesPerSec = samplesPerSec();
    header.bytesPerSec = bytesPerSecond();
    header.blockAlign = blockAlign();
    header.bitsPerSample = bitsPerSample();
    header.dataSize = m_total;
    m_file.seek(0);
    m_file.write(header.toBytes());
    m_file.flush();
}

void SoundSinkPcmFile::frame(char* data, int size)
{
    if (!m_file.isOpen())
        return;
    m_file.write(data, size);
    m_total += quint32(size);
    SoundSourceBase* source = soundSource();
    if (source && source->thread() == thread() && !source->isRunning()) {
        // A source of this thread answers synch() at once: asked directly,
        // it would hand the next frame inside this call, and so on without
        // end. Asked through the event loop, each frame is its own call.
        QMetaObject::invokeMethod(this, "synch", Qt::QueuedConnection);
        return;
    }
    emit synch();
    QCoreApplication::processEvents();
}

void SoundSinkPcmFile::close()
{
    if (!m_file.isOpen())
        return;
    writeHeader();
    m_file.close();
}
