#ifndef SOUNDDESTBASE_H
#define SOUNDDESTBASE_H

#include <QThread>

#include "soundsourcebase.h"

// A sink of the sound pipeline: takes the frames of one source, in its
// format, and asks for the next with synch() once it is done with one.
class SoundDestBase : public QThread
{
    Q_OBJECT
    Q_PROPERTY(SoundSourceBase* soundSource READ soundSource WRITE setSoundSource)
public:
    explicit SoundDestBase(QObject* parent);
    ~SoundDestBase() override;

    SoundSourceBase* soundSource() const { return m_source; }
    void setSoundSource(SoundSourceBase* src);

    quint16 bitsPerSample() const { return m_bitsPerSample; }
    quint16 channels() const { return m_channels; }
    quint32 samplesPerSec() const { return m_samplesPerSec; }
    quint16 blockAlign() const { return m_blockAlign; }
    quint32 bytesPerSecond() const { return m_bytesPerSecond; }

signals:
    void synch();

public slots:
    virtual bool open(QString strId) = 0;
    virtual void close() = 0;
    virtual void frame(char* data, int size) = 0;

private:
    SoundSourceBase* m_source = nullptr;
    quint16 m_bitsPerSample = 0;
    quint16 m_channels = 0;
    quint32 m_samplesPerSec = 0;
    quint16 m_blockAlign = 0;
    quint32 m_bytesPerSecond = 0;
    QList<QMetaObject::Connection> m_connections;
};

Q_DECLARE_METATYPE(SoundSourceBase*)

#endif
