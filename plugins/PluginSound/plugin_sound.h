#ifndef PLUGIN_SOUND_H
#define PLUGIN_SOUND_H

#include <QString>

#include "plugin_base.h"

class QScriptEngine;
class SoundDestUnix;
class SoundSourceBase;

// The sound plug-in's object, handed to scripts itself: plays a WAV file
// or the built-in siren on the OSS device, falling back to the siren for
// whatever cannot be played.
class Plugin_sound : public Plugin_base
{
    Q_OBJECT
    Q_PROPERTY(bool isPlaying READ isPlaying)
    Q_PROPERTY(bool round READ round WRITE setRound)
public:
    Plugin_sound(QObject* parent, QScriptEngine* engine);
    ~Plugin_sound() override;

    bool isPlaying() const { return m_isPlaying; }
    bool round() const { return m_round; }
    void setRound(bool on) { m_round = on; }

signals:
    void ended();

public slots:
    void play(QString name);
    void stop();

protected slots:
    void aboutToFinish();

private:
    bool play_pcm(const QString& name);
    bool play_simple(const QString& name);
    void startOnDevice();
    // Stops and closes the source without a repetition of its file.
    void closeSource();
    void dropPipeline();
    void msg(int line, const char* function, const QString& text, int level);

    bool m_round = true;
    QString m_current;
    SoundSourceBase* m_source = nullptr;
    SoundDestUnix* m_sink = nullptr;
    bool m_isPlaying = false;
    // Set while a stop or a new play closes the source: an end that is
    // asked for is not a pass to repeat.
    bool m_closing = false;
};

#endif
