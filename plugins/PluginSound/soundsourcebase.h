#ifndef SOUNDSOURCEBASE_H
#define SOUNDSOURCEBASE_H

#include <QThread>

// A source of the sound pipeline: hands out fixed-size frames of PCM
// samples, one each time its sink asks with synch(), from two buffers it
// owns and fills in turn.
class SoundSourceBase : public QThread
{
    Q_OBJECT
    Q_PROPERTY(int bitsPerSample READ bitsPerSample WRITE setBitsPerSample)
    Q_PROPERTY(int channels READ channels WRITE setChannels)
    Q_PROPERTY(int samplesPerSec READ samplesPerSec WRITE setSamplesPerSec)
    Q_PROPERTY(int frameSizePow2 READ frameSizePow2 WRITE setFrameSizePow2)
    Q_PROPERTY(int frameDurationsMs READ frameDurationsMs)
public:
    explicit SoundSourceBase(QObject* parent);
    ~SoundSourceBase() override;

    int bitsPerSample() const { return m_bitsPerSample; }
    void setBitsPerSample(int bits);
    int channels() const { return m_channels; }
    void setChannels(int count);
    int samplesPerSec() const { return int(m_samplesPerSec); }
    void setSamplesPerSec(int rate);
    int frameSizePow2() const { return m_frameSizePow2; }
    void setFrameSizePow2(int n);
    int frameSize() const { return m_frameSize; }
    int frameDurationsMs() const { return m_frameDurationsMs; }

    // A format is usable when no step of the pipeline divides by zero with
    // it: 8 or 16 bits, at least one channel, a rate above 0.
    static bool usableFormat(int bits, int channels, quint32 rate);

signals:
    void frame(char* data, int size);
    void closed();
    void ended();

public slots:
    virtual bool open(QString strId) = 0;
    virtual bool open() = 0;
    virtual void close() = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void synch() = 0;

protected:
    // The format a file brought, taken as it is (the reader has checked it).
    void takeFormat(quint16 bits, quint16 channels, quint32 rate);

private:
    quint16 m_bitsPerSample = 16;
    quint16 m_channels = 2;
    quint32 m_samplesPerSec = 22050;
    quint16 m_frameSizePow2 = 13;
    int m_frameSize = 8192;
    int m_frameDurationsMs = 92;
};

#endif
