/*
 * Reads a WAV file frame by frame, filling two buffers in turn as synch() asks. start() goes back
 * to the first sample, sends the first frame and sets m_endTimer to the play time; running out of
 * data sets the same timer to one frame's duration. When it fires, close() emits closed(), on
 * which the owner may reopen the source.
 */
#include "soundsourcepcmfile.h"

#include <algorithm>

#include "wavheader.h"

SoundSourcePcmFile::SoundSourcePcmFile(QObject* parent)
    : SoundSourceBase(parent)
{
    m_endTimer.setSingleShot(true);
    connect(&m_endTimer, &QTimer::timeout, this, &SoundSourcePcmFile::close);
    connect(this, &SoundSourceBase::ended, this, &SoundSourcePcmFile::sl_ended);
}

SoundSourcePcmFile::~SoundSourcePcmFile()
{
    close();
}

bool SoundSourcePcmFile::open(QString fileName)
{
    if (m_file.isOpen())
        close();
    m_file.setFileName(fileName);
    if (!m_file.open(QIODevice::ReadOnly))
        return false;
    // Its sink is closed before a source reopens (the sink's thread is
    // joined then), so no sink reads the buffers given up here.
    for (QByteArray& buffer : m_buffers)
        buffer = QByteArray(frameSize(), '\0');
    m_current = 0;
    return readHeader();
}

bool SoundSourcePcmFile::open()
{
    return open(m_file.fileName());
}

bool SoundSourcePcmFile::readHeader()
{
    if (!m_file.isOpen())
        return false;
    // Reading the header from the start leaves the file position right behind it, so each pass
    // begins with the same data.
    m_file.seek(0);
    WavHeader header;
    if (!WavHeader::parse(m_file.read(WavHeader::kSize), &header)) {
        m_file.close();
        return false;
    }
    takeFormat(header.bitsPerSample, header.channels, header.samplesPerSec);
    m_playTimeMs = header.playTimeMs();
    return true;
}

void SoundSourcePcmFile::start()
{
    if (!readHeader())
        return;
    m_current = 0;
    m_paused = false;
    synch();
    m_endTimer.start(m_playTimeMs);
}

void SoundSourcePcmFile::synch()
{
    if (!m_file.isOpen() || m_paused)
        return;
    QByteArray& buffer = m_buffers[m_current];
    if (buffer.size() != frameSize())
        buffer = QByteArray(frameSize(), '\0');
    const qint64 got = m_file.read(buffer.data(), buffer.size());
    if (got < 0)
        return;
    if (got == 0) {
        emit ended();
        return;
    }
    // Silence is 0x80 for unsigned 8-bit samples and 0 for 16-bit ones: 3000 bytes read into a
    // 16384-byte frame leave 13384 to fill.
    if (got < buffer.size())
        std::fill(buffer.begin() + int(got), buffer.end(), bitsPerSample() == 8 ? char(0x80) : char(0));
    emit frame(buffer.data(), buffer.size());
    // The next request fills the other buffer, so the frame just sent stays intact.
    m_current = 1 - m_current;
}

void SoundSourcePcmFile::sl_ended()
{
    m_endTimer.start(frameDurationsMs());
}

void SoundSourcePcmFile::close()
{
    m_endTimer.stop();
    m_current = 0;
    m_paused = false;
    if (!m_file.isOpen())
        return;
    m_file.close();
    // Emitted last: a slot may open and start the source again from here, and resetting the timer
    // or the file afterwards would undo that.
    emit closed();
}

void SoundSourcePcmFile::stop()
{
    m_paused = true;
}

void SoundSourcePcmFile::pause()
{
    m_paused = true;
}

void SoundSourcePcmFile::resume()
{
    m_paused = false;
}
