/*
 * Plays one local file at a time through a QMediaPlayer that is made at the first play(). Once the
 * player reports its stopped state, stateChanged() passes it to aboutToFinish(), which plays the
 * current file again while round is on and otherwise emits ended(). Refusals, starts and ends are
 * reported as messages through s_msg.
 */
#include "plugin_player.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QUrl>

Plugin_player::Plugin_player(QObject* parent, QScriptEngine* engine)
    : Plugin_base(parent, engine)
{
    setObjectName(QStringLiteral("player"));
    // Lets the state be carried by queued connections, which look the type up by this name.
    qRegisterMetaType<QMediaPlayer::State>("QMediaPlayer::State");
}

Plugin_player::~Plugin_player()
{
    // Its stop at deletion must not start the file again.
    m_round = false;
    // Disconnected first, so a state change during the player's deletion cannot call slots of an
    // object that is itself being destroyed.
    if (m_player)
        disconnect(m_player, nullptr, this, nullptr);
    delete m_player;
}

void Plugin_player::msg(int line, const char* function, const QString& text, int level)
{
    emit s_msg("plugins/PluginPlayer/plugin_mm_player", line, function, text, level);
}

bool Plugin_player::isPlaying() const
{
    return m_player && m_player->state() == QMediaPlayer::PlayingState;
}

void Plugin_player::createPlayer()
{
    if (QCoreApplication::applicationName().isEmpty())
        QCoreApplication::setApplicationName(QStringLiteral("Vorn"));
    m_player = new QMediaPlayer(this);
    connect(m_player, &QMediaPlayer::stateChanged, this, &Plugin_player::stateChanged);
}

void Plugin_player::play(QString fileName)
{
    // Comes before the name checks, so even a refused name leaves a player behind.
    if (!m_player)
        createPlayer();
    if (fileName.isEmpty()) {
        msg(67, "play",
            tr("необходимо указать проигрываемый файл %1.play('/full/path/to/fileName.mp3');").arg(objectName()), 0);
        return;
    }
    if (!QFileInfo(fileName).isFile()) {
        msg(88, "play", tr("не найден файл: %1").arg(fileName), -1);
        return;
    }
    msg(73, "play", tr("проиграть файл: %1").arg(fileName), 2);
    if (m_player->state() == QMediaPlayer::PlayingState) {
        msg(76, "play",
            tr("перед воспроизведением \"%1\" будет остановлен проигрываемый файл \"%2\"").arg(fileName, m_current), 2);
        m_player->stop();
    }
    // A file URL needs a full path, so a relative name is resolved against the current directory.
    m_player->setMedia(QUrl::fromLocalFile(QFileInfo(fileName).absoluteFilePath()));
    m_player->setVolume(100);
    m_player->play();
    m_current = m_player->state() == QMediaPlayer::PlayingState ? fileName : QString();
}

void Plugin_player::stop()
{
    if (isPlaying())
        m_player->stop();
}

void Plugin_player::stateChanged(QMediaPlayer::State state)
{
    if (state == QMediaPlayer::StoppedState)
        aboutToFinish();
}

void Plugin_player::aboutToFinish()
{
    if (m_round) {
        play(m_current);
        return;
    }
    emit ended();
    msg(97, "aboutToFinish", tr("закончилось проигрывание файла : %1").arg(m_current), 3);
}
