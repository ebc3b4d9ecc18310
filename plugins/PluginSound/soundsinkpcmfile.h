#ifndef SOUNDSINKPCMFILE_H
#define SOUNDSINKPCMFILE_H

#include <QFile>

#include "sounddestbase.h"

// The WAV recorder: every frame of its source into a WAV file, whose header
// gets the final sizes when the file closes.
class SoundSinkPcmFile : public SoundDestBase
{
    Q_OBJECT
public:
    explicit SoundSinkPcmFile(QObject* parent);
    ~SoundSinkPcmFile() override;

public slots:
    bool open(QString fileName) override;
    void close() override;
    void frame(char* data, int size) override;

private:
    void writeHeader();

    QFile m_file;
    quint32 m_total = 0;
};

#endif
