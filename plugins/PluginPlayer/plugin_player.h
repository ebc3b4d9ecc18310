#ifndef PLUGIN_PLAYER_H
#define PLUGIN_PLAYER_H

#include <QMediaPlayer>
#include <QString>

#include "plugin_base.h"

class QScriptEngine;

// The media player plug-in's object, handed to scripts itself: plays a
// local media file through Qt Multimedia, by default over and over.
class Plugin_player : public Plugin_base
{
    Q_OBJECT
    Q_PROPERTY(bool isPlaying READ isPlaying)
    Q_PROPERTY(bool round READ round WRITE setRound)
    Q_PROPERTY(QString objectName READ objectName)
public:
    Plugin_player(QObject* parent, QScriptEngine* engine);
    ~Plugin_player() override;

    bool isPlaying() const;
    bool round() const { return m_round; }
    void setRound(bool on) { m_round = on; }

signals:
    void ended();

protected slots:
    void aboutToFinish();
    void stateChanged(QMediaPlayer::State state);

public:
    Q_INVOKABLE void play(QString fileName);
    Q_INVOKABLE void stop();

private:
    void createPlayer();
    void msg(int line, const char* function, const QString& text, int level);

    QMediaPlayer* m_player = nullptr;
    bool m_round = true;
    QString m_current;
};

#endif
