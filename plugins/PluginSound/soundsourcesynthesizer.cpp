/*
 * Computes the siren sample by sample as a frequency-modulated tone, for the one name open()
 * accepts. start() resets m_counter and sends the first frame; later frames follow on synch(),
 * from two buffers in turn, until the source is paused. m_counter runs on from frame to frame, so
 * the wave continues without a jump at the boundary.
 */
#include "soundsourcesynthesizer.h"

#include <QtEndian>

#include <cmath>

namespace {

const QString kSirena = QStringLiteral("sirena");

void put16(char* buffer, int index, int value)
{
    // The index counts samples, not bytes: sample 3 takes bytes 6 and 7.
    qToLittleEndian(qint16(value), buffer + 2 * index);
}

} // namespace

SoundSourceSynthesizer::SoundSourceSynthesizer(QObject* parent)
    : SoundSourceBase(parent)
{
}

bool SoundSourceSynthesizer::open(QString strId)
{
    m_name = strId;
    if (m_name != kSirena)
        return false;
    for (QByteArray& buffer : m_buffers)
        buffer = QByteArray(frameSize(), '\0');
    m_current = 0;
    return true;
}

bool SoundSourceSynthesizer::open()
{
    return open(m_name);
}

void SoundSourceSynthesizer::start()
{
    m_paused = false;
    m_counter = 0;
    synch();
}

void SoundSourceSynthesizer::synch()
{
    if (m_paused || m_name != kSirena)
        return;
    QByteArray& buffer = m_buffers[m_current];
    if (buffer.size() != frameSize())
        buffer = QByteArray(frameSize(), '\0');
    frameSirena(buffer.data(), m_counter, buffer.size(), bitsPerSample(), channels(), quint32(samplesPerSec()));
    emit frame(buffer.data(), buffer.size());
    m_current = 1 - m_current;
}

void SoundSourceSynthesizer::frameSirena(char* buffer, quint64& counter, int size, int bits, int channels,
                                         quint32 rate)
{
    // The format setters refuse these; a frame must still end.
    if (channels < 1 || rate == 0 || (bits != 8 && bits != 16))
        return;
    // g turns a sample number into the phase of a 1000 Hz tone, and e makes the swing run twice a
    // second. Swinging by d samples (500 at 22050 Hz) shifts the pitch by up to 4 * pi / 44.1,
    // about 28 percent, so it moves between some 715 and 1285 Hz at any rate.
    const double r = rate;
    const double g = 2 * M_PI * 1000 / r;
    const double e = 4 * M_PI / r;
    const double d = r / 44.1;
    // Index where the last whole sample group starts: 16384 bytes at 16 bits hold 8192 samples, so
    // with two channels the loop ends at 8190, after 4096 steps.
    const int last = (size / bits) * 8 - channels;
    for (int p = 0; p <= last; p += channels, ++counter) {
        const double t = double(counter);
        const double left = std::sin((std::sin(e * t) * d + t) * g);
        // The cosine puts the right channel's sweep a quarter of a period, 125 ms, ahead of the
        // left.
        const double right = std::sin((std::cos(e * t) * d + t) * g);
        if (bits == 8) {
            // Unsigned samples centred on 128, from 1 to 255.
            buffer[p] = char(int(left * 127 + 128));
            if (channels != 1)
                buffer[p + 1] = char(int(right * 127 + 128));
        } else if (channels == 1) {
            put16(buffer, p, int(right * 32767));
        } else {
            put16(buffer, p, int(left * 32767));
            put16(buffer, p + 1, int(right * 32767));
        }
    }
}

void SoundSourceSynthesizer::stop()
{
    m_paused = true;
}

void SoundSourceSynthesizer::pause()
{
    m_paused = true;
}

void SoundSourceSynthesizer::resume()
{
    m_paused = false;
}

// Emits no closed(), so the sink has to be closed by its owner.
void SoundSourceSynthesizer::close()
{
}
