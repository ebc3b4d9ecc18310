/*
 * Builds the pipeline for a play() request and tears down the previous one: a source, which is a
 * file or the siren, and an OSS sink that is its child object. The source's first frame sets the
 * exchange going, after which the sink's synch() asks for each further one. The end of a file
 * comes back through closed() to aboutToFinish(), which starts another pass or reports the end.
 * m_closing tells that slot whether the closing was asked for here.
 */
#include "plugin_sound.h"

#include <QFileInfo>

#include "sounddestunix.h"
#include "soundsourcepcmfile.h"
#include "soundsourcesynthesizer.h"

namespace {

const char kSourceFile[] = "plugins/PluginSound/plugin_sound";
const QString kSirena = QStringLiteral("sirena");
const QString kDevice = QStringLiteral("/dev/dsp");
// Frames are 1 << 14 = 16384 bytes, about 185 ms at 22050 Hz, 16 bits and two channels (88200
// bytes per second).
constexpr int kFramePow2 = 14;

} // namespace

Plugin_sound::Plugin_sound(QObject* parent, QScriptEngine* engine)
    : Plugin_base(parent, engine)
{
    setObjectName(QStringLiteral("sound"));
}

Plugin_sound::~Plugin_sound()
{
    dropPipeline();
}

void Plugin_sound::msg(int line, const char* function, const QString& text, int level)
{
    emit s_msg(kSourceFile, line, function, text, level);
}

void Plugin_sound::closeSource()
{
    if (!m_source)
        return;
    // A file source emits closed() inside close(), so aboutToFinish() runs while the flag is still
    // set and does not reopen the file, even with round on.
    m_closing = true;
    m_source->stop();
    m_source->close();
    m_closing = false;
}

void Plugin_sound::stop()
{
    if (!m_source)
        return;
    closeSource();
    // The siren never closes: its device is let go here, the frame that
    // was waiting discarded with it.
    if (m_sink)
        m_sink->close();
    m_isPlaying = false;
}

void Plugin_sound::dropPipeline()
{
    // The sink goes first: closing it joins the thread that may still be writing from the source's
    // buffers, and as a child of the source it would otherwise be deleted along with it, leaving
    // m_sink dangling.
    if (m_sink) {
        m_sink->close();
        delete m_sink;
        m_sink = nullptr;
    }
    closeSource();
    delete m_source;
    m_source = nullptr;
}

void Plugin_sound::play(QString name)
{
    // An empty name returns before anything is stopped, so a sound already playing goes on.
    if (name.isEmpty()) {
        msg(__LINE__, "play", tr("необходимо указать проигрываемый файл %1").arg(QStringLiteral("play('/full/path/to/fileName.wav');")), 0);
        return;
    }
    msg(__LINE__, "play", tr("проиграть файл: %1").arg(name), 2);
    if (m_isPlaying) {
        msg(__LINE__, "play", tr("перед воспроизведением будет остановлен проигрываемый файл \"%1\"").arg(m_current), 3);
        closeSource();
        m_isPlaying = false;
    }
    m_current.clear();
    if (m_source) {
        msg(__LINE__, "play", tr("проиграть: %1").arg(name), 2);
        dropPipeline();
    }
    m_current = name;
    // The suffix picks the source: "a.wav" tries the file and then the siren, "sirena" has no
    // suffix and goes to the synthesizer, and "a.mp3" builds no source, so startOnDevice() returns
    // at once.
    const QString suffix = QFileInfo(name).suffix().toLower();
    if (suffix == QLatin1String("wav"))
        m_isPlaying = play_pcm(name) || play_simple(kSirena);
    else if (suffix.isEmpty())
        m_isPlaying = play_simple(name) || play_simple(kSirena);
    startOnDevice();
}

void Plugin_sound::startOnDevice()
{
    if (!m_source)
        return;
    m_sink = new SoundDestUnix(m_source);
    m_sink->setSoundSource(m_source);
    // After the sink's own link to closed(): at the end of a pass the sink
    // has closed its device and joined its thread before the source is
    // reopened, and the repetition then opens the device again.
    if (qobject_cast<SoundSourcePcmFile*>(m_source))
        connect(m_source, &SoundSourceBase::closed, this, &Plugin_sound::aboutToFinish);
    // The device has to be open before start(), which emits the first frame at once: a sink
    // without a device drops it and never calls synch(), so no second frame would follow.
    if (m_sink->open(kDevice)) {
        m_source->start();
        return;
    }
    msg(__LINE__, "play", tr("не смог открыть устройство воспроизведения") + QStringLiteral(": %1").arg(kDevice), -1);
    m_source->stop();
    m_isPlaying = false;
}

bool Plugin_sound::play_pcm(const QString& name)
{
    const QFileInfo file(name.isEmpty() ? m_current : name);
    if (file.suffix() != QLatin1String("wav") || !QFileInfo::exists(file.absoluteFilePath()))
        return false;
    auto* source = new SoundSourcePcmFile(this);
    m_source = source;
    // Set before open(), which allocates the buffers at this size.
    source->setFrameSizePow2(kFramePow2);
    if (!source->open(file.absoluteFilePath())) {
        msg(__LINE__, "play_pcm", tr("не найден файл: %1").arg(file.absoluteFilePath()), -1);
        return false;
    }
    msg(__LINE__, "play_pcm", tr("проиграть файл: %1").arg(name), 2);
    m_current = name;
    return true;
}

bool Plugin_sound::play_simple(const QString& name)
{
    // Frees the source a failed attempt left behind; no sink is attached to it yet, since
    // startOnDevice() runs after the source has been chosen.
    delete m_source;
    auto* source = new SoundSourceSynthesizer(this);
    m_source = source;
    source->setFrameSizePow2(kFramePow2);
    if (!source->open(name)) {
        msg(__LINE__, "play_simple", tr("не найден сэмпл: %1").arg(name), -1);
        return false;
    }
    m_current = name;
    msg(__LINE__, "play_simple", tr("проиграть сэмпл: %1").arg(name), 2);
    return true;
}

void Plugin_sound::aboutToFinish()
{
    if (m_round && !m_closing) {
        m_source->stop();
        // The source is opened first because the device setup takes its format from it.
        m_isPlaying = m_source->open() && m_sink->open(kDevice);
        if (m_isPlaying)
            m_source->start();
        return;
    }
    m_source->stop();
    m_isPlaying = false;
    if (!m_round) {
        emit ended();
        msg(__LINE__, "aboutToFinish", tr("закончилось проигрывание файла: %1").arg(m_current), 2);
    }
}
