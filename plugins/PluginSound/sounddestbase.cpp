/*
 * Links a sink to one source at a time and copies the source's format once, so the source has to
 * be open, with its format final, when it is set.
 */
#include "sounddestbase.h"

SoundDestBase::SoundDestBase(QObject* parent)
    : QThread(parent)
{
    qRegisterMetaType<SoundSourceBase*>("SoundSourceBase*");
}

SoundDestBase::~SoundDestBase()
{
    // quit() ends only an event loop; a subclass whose run() loops by itself must end that loop in
    // its own destructor.
    quit();
    wait();
}

void SoundDestBase::setSoundSource(SoundSourceBase* src)
{
    for (const QMetaObject::Connection& c : qAsConst(m_connections))
        disconnect(c);
    m_connections.clear();
    m_source = src;
    if (!src)
        return;
    m_connections << connect(src, &SoundSourceBase::closed, this, &SoundDestBase::close)
                  << connect(src, &SoundSourceBase::frame, this, &SoundDestBase::frame)
                  << connect(this, &SoundDestBase::synch, src, &SoundSourceBase::synch);
    m_bitsPerSample = quint16(src->bitsPerSample());
    m_channels = quint16(src->channels());
    m_samplesPerSec = quint32(src->samplesPerSec());
    // 16 bits and 2 channels give 4 bytes per block, and at 22050 Hz 88200 bytes per second.
    m_blockAlign = quint16(m_channels * (m_bitsPerSample / 8));
    m_bytesPerSecond = m_samplesPerSec * m_blockAlign;
}
