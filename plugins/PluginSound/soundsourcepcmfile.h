#ifndef SOUNDSOURCEPCMFILE_H
#define SOUNDSOURCEPCMFILE_H

#include <QByteArray>
#include <QFile>
#include <QTimer>

#include "soundsourcebase.h"

// The WAV file source: the samples of a plain PCM WAV file, one frame per
// request of its sink, the last one padded with silence; it closes itself
// after the file's play time or one frame after its data has run out.
class SoundSourcePcmFile : public SoundSourceBase
{
    Q_OBJECT
public:
    explicit SoundSourcePcmFile(QObject* parent);
    ~SoundSourcePcmFile() override;

    int playTimeMs() const { return m_playTimeMs; }

public slots:
    bool open(QString fileName) override;
    bool open() override;
    void close() override;
    void start() override;
    void stop() override;
    void pause() override;
    void resume() override;
    void synch() override;

private slots:
    void sl_ended();

private:
    bool readHeader();

    QFile m_file;
    bool m_paused = false;
    QByteArray m_buffers[2];
    int m_current = 0;
    int m_playTimeMs = 0;
    // One timer for both ends (play time, data run out), so an end left
    // over from a pass never closes the next one.
    QTimer m_endTimer;
};

#endif
