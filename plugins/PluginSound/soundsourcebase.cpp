#include "soundsourcebase.h"

#include <QtGlobal>

namespace {

constexpr int kLowestPow2 = 12;
constexpr int kHighestPow2 = 20;
constexpr quint32 kRateStep = 11025;
constexpr quint32 kHighestRate = 44100;

} // namespace

SoundSourceBase::SoundSourceBase(QObject* parent)
    : QThread(parent)
{
    setFrameSizePow2(13);
}

SoundSourceBase::~SoundSourceBase()
{
    // Only a capture source runs a thread; its stop() ends the thread, and
    // it is waited for rather than terminated.
    wait();
}

bool SoundSourceBase::usableFormat(int bits, int channels, quint32 rate)
{
    return (bits == 8 || bits == 16) && channels >= 1 && rate > 0;
}

void SoundSourceBase::setBitsPerSample(int bits)
{
    m_bitsPerSample = bits == 8 ? 8 : 16;
}

void SoundSourceBase::setChannels(int count)
{
    // No channel at all would divide the frame duration by zero and stall
    // the siren's walk through a frame.
    if (count < 1)
        return;
    m_channels = quint16(qMin(count, 2));
}

void SoundSourceBase::setSamplesPerSec(int rate)
{
    const quint32 value = quint32(rate);
    if (value == 0 || value > kHighestRate || value % kRateStep != 0)
        return;
    m_samplesPerSec = value;
}

void SoundSourceBase::setFrameSizePow2(int n)
{
    n = qBound(kLowestPow2, n, kHighestPow2);
    if (n == m_frameSizePow2)
        return;
    m_frameSizePow2 = quint16(n);
    m_frameSize = 1 << n;
    const quint32 bytesPerSecond = ((quint32(m_bitsPerSample) * m_samplesPerSec) / 8) * m_channels;
    m_frameDurationsMs = bytesPerSecond ? int((1000u * quint32(m_frameSize)) / bytesPerSecond) : 0;
}

void SoundSourceBase::takeFormat(quint16 bits, quint16 channels, quint32 rate)
{
    m_bitsPerSample = bits;
    m_channels = channels;
    m_samplesPerSec = rate;
}
