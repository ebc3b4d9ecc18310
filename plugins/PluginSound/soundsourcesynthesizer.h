#ifndef SOUNDSOURCESYNTHESIZER_H
#define SOUNDSOURCESYNTHESIZER_H

#include <QByteArray>

#include "soundsourcebase.h"

// The built-in siren "sirena": a 1000 Hz tone whose pitch swings between
// about 715 and 1285 Hz twice a second, computed frame by frame in the
// source's format; it never ends by itself.
class SoundSourceSynthesizer : public SoundSourceBase
{
    Q_OBJECT
public:
    explicit SoundSourceSynthesizer(QObject* parent);

    // One frame of the siren from sample frame `counter` on; the counter
    // comes back advanced past it.
    static void frameSirena(char* buffer, quint64& counter, int size, int bits, int channels, quint32 rate);

public slots:
    bool open(QString strId) override;
    bool open() override;
    void close() override;
    void start() override;
    void stop() override;
    void pause() override;
    void resume() override;
    void synch() override;

private:
    QString m_name;
    quint64 m_counter = 0;
    bool m_paused = false;
    QByteArray m_buffers[2];
    int m_current = 0;
};

#endif
