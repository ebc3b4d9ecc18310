/*
 * Runs the whole service with the sound plug-in and checks what its device received. A test asks
 * for a step over HTTP, the post's script acts on the sound object, and the preloaded shim writes
 * the device calls to one file and the played bytes to another, which the test polls. Both files
 * grow over the whole run, so init() notes their lengths and the tests look at what was added
 * since. The tests run in the order of their declaration, and the count of ended sounds carries
 * over from one to the next.
 */
#include <QtTest>

#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <cmath>

#include "servicetree.h"

namespace {

// The limit for one wait in milliseconds; the polls return as soon as their condition holds.
constexpr int kWaitMs = 30000;
// The bytes in one frame as the service plays it: 4096 stereo samples of 16 bits, about 186 ms at
// 22050 Hz, or about 1.5 s of 8-bit mono at 11025 Hz.
constexpr int kFrame = 16384;

// Steps a request each (GET /snd/<step>), answered with the step's object.
const char kInit[] = R"(var sound = post.loadPlugin('PluginSound');
var endedCount = 0;
sound.ended.connect(function () { ++endedCount; post.log('i', 'ended ' + endedCount); });
function playing(name, round) { sound.round = round; sound.play(name); return {isPlaying: sound.isPlaying}; }
var steps = {
  siren: function () { return playing('sirena', true); },
  stop: function () { sound.stop(); return {isPlaying: sound.isPlaying}; },
  wav: function () { return playing('%1', false); },
  loop: function () { return playing('%2', true); },
  upper: function () { return playing('%3', true); },
  mp3: function () { return playing('%4', true); },
  beep: function () { return playing('beep', true); },
  state: function () { return {isPlaying: sound.isPlaying, round: sound.round, ended: endedCount}; }
};
post.log('i', 'up');
)";

// The first part of the path picks the function, so a name given to step() has to be a key of
// steps in the script above.
const char kCmd[] = "function ans(http) { http.respJSON(steps[http.pathFirst]()); }\n";

// Builds a PCM file with the plain 44-byte header, all numbers little-endian whatever the host's
// byte order.
QByteArray wav(quint16 bits, quint16 channels, quint32 rate, const QByteArray& data)
{
    QByteArray h("RIFF");
    const auto put32 = [&h](quint32 v) { char b[4]; qToLittleEndian(v, b); h.append(b, 4); };
    const auto put16 = [&h](quint16 v) { char b[2]; qToLittleEndian(v, b); h.append(b, 2); };
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data chunk's header make 36, so 20000 bytes of data give 20036.
    put32(quint32(data.size()) + 36);
    h.append("WAVEfmt ");
    put32(16);
    put16(1);
    put16(channels);
    put32(rate);
    // Bytes per second, then bytes per sample frame: 16 bits mono at 11025 Hz gives 22050 and 2.
    put32(rate * channels * bits / 8);
    put16(quint16(channels * bits / 8));
    put16(bits);
    h.append("data");
    put32(quint32(data.size()));
    return h + data;
}

// The siren's first frame at 22050 Hz, 16 bits, stereo, as the formula of
// the warbling tone gives it.
QByteArray sirenFrame()
{
    QByteArray frame(kFrame, '\0');
    // g turns a sample index into the phase of a 1000 Hz tone, e makes two swings a second, and d
    // is the depth of the swing in samples, here 500. The pitch thus varies by the factor 1 ± d *
    // e, about 0.285 either way.
    const double r = 22050, g = 2 * M_PI * 1000 / r, e = 4 * M_PI / r, d = r / 44.1;
    for (int t = 0; t < kFrame / 4; ++t) {
        // The bytes are compared exactly, so the cut towards zero by int() matters: rounding would
        // change some samples. The left channel swings with the sine and the right with the
        // cosine, a quarter of a swing apart.
        qToLittleEndian(qint16(int(std::sin((std::sin(e * t) * d + t) * g) * 32767)), frame.data() + 4 * t);
        qToLittleEndian(qint16(int(std::sin((std::cos(e * t) * d + t) * g) * 32767)), frame.data() + 4 * t + 2);
    }
    return frame;
}

} // namespace

// The sound object of a post in the running service, playing on a /dev/dsp
// that is a plain file in a mount namespace of the service's own, with a
// preloaded shim that answers the device requests, plays at the sample
// clock and records what was played.
class tst_SoundService : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void sirenSetsTheDeviceUpAndPlays();
    void wavFilePlaysPaddedAndEndsOnce();
    void roundRepeatsAudibly();
    void fallbacksAndOtherSuffixes_data();
    void fallbacksAndOtherSuffixes();

private:
    QJsonObject step(const QString& name);
    QStringList journal();
    QByteArray pcm();
    QStringList newJournal() { return journal().mid(m_journalMark); }
    QByteArray newPcm() { return pcm().mid(m_pcmMark); }

    ServiceTree m_tree;
    // The lengths of the journal in lines and of the recorded sound in bytes when the current test
    // began; the shim only appends, so whatever lies beyond them is new.
    int m_journalMark = 0;
    int m_pcmMark = 0;
    QByteArray m_wavData;
    QByteArray m_loopData;
};

// Everything the service reads at its start has to be in place before serve(): the plug-in, the
// sound files, the post's scripts, the shim's variables and the launcher that preloads it.
void tst_SoundService::initTestCase()
{
    QVERIFY(m_tree.isReady());
    ScratchInstall& install = m_tree.install();
    QVERIFY(install.copyPlugins({QStringLiteral("libVornPluginSound.so")}));
    m_wavData = QByteArray(20000, '\0');
    // Steps of 7 go through all 256 byte values before they repeat, so a shifted, lost or doubled
    // piece of sound would show in the comparison.
    for (int i = 0; i < m_wavData.size(); ++i)
        m_wavData[i] = char(i * 7 + 1);
    // A constant that differs from 0x80, the silence of 8-bit sound, so the data and the padding
    // can be told apart.
    m_loopData = QByteArray(4000, '\x40');
    QVERIFY(install.writeFile(QStringLiteral("data/alarm.wav"), wav(16, 1, 11025, m_wavData)));
    QVERIFY(install.writeFile(QStringLiteral("data/loop.wav"), wav(8, 1, 11025, m_loopData)));
    QVERIFY(install.writeFile(QStringLiteral("data/ALARM.WAV"), wav(16, 1, 11025, m_wavData)));
    QDir().mkpath(install.path(QStringLiteral("room")));
    m_tree.addPost(QStringLiteral("snd"), QLatin1String(kCmd));
    // The four paths replace %1 to %4 in the script in one call, so a percent sign inside a path
    // is not replaced in turn. No music.mp3 is written: its step expects a log line and no use of
    // the device.
    QVERIFY(m_tree.writeScript(QStringLiteral("snd"), QStringLiteral("init.js"),
                               QString::fromLatin1(kInit).arg(install.path(QStringLiteral("data/alarm.wav")),
                                                              install.path(QStringLiteral("data/loop.wav")),
                                                              install.path(QStringLiteral("data/ALARM.WAV")),
                                                              install.path(QStringLiteral("data/music.mp3")))));
    install.setEnv(QStringLiteral("OSS_SHIM_JOURNAL"), install.path(QStringLiteral("oss-journal.txt")));
    install.setEnv(QStringLiteral("OSS_SHIM_PCM"), install.path(QStringLiteral("oss.pcm")));
    install.setLauncher({QStringLiteral("sh"), QStringLiteral(SOUND_TEST_DIR "/ossroom.sh"), QStringLiteral(OSS_SHIM),
                         install.path(QStringLiteral("room"))});
    QVERIFY(m_tree.serve({QStringLiteral("-lt"), QStringLiteral("3")}));
    // The script logs "up" as its last act, so the steps exist once it appears.
    QVERIFY(m_tree.waitFor(QStringLiteral("up")));
}

void tst_SoundService::cleanupTestCase()
{
    m_tree.stop(15);
}

void tst_SoundService::init()
{
    step(QStringLiteral("stop"));
    // Every device opened so far is closed again before a test begins.
    QTRY_COMPARE_WITH_TIMEOUT(journal().count(QStringLiteral("open")), journal().count(QStringLiteral("close")), kWaitMs);
    // Noted only after the counts agree; otherwise a late close from the test before would land in
    // this one's journal.
    m_journalMark = journal().size();
    m_pcmMark = pcm().size();
}

// A reply that is not a JSON object gives an empty one, in which isPlaying reads as false and
// ended as 0.
QJsonObject tst_SoundService::step(const QString& name)
{
    return QJsonDocument::fromJson(ServiceTree::bodyOf(m_tree.get(QStringLiteral("/snd/") + name))).object();
}

QStringList tst_SoundService::journal()
{
    const QByteArray text = m_tree.install().readFile(QStringLiteral("oss-journal.txt"));
    return QString::fromLatin1(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QByteArray tst_SoundService::pcm()
{
    return m_tree.install().readFile(QStringLiteral("oss.pcm"));
}

void tst_SoundService::sirenSetsTheDeviceUpAndPlays()
{
    QCOMPARE(step(QStringLiteral("siren")).value(QStringLiteral("isPlaying")).toBool(), true);
    QTRY_VERIFY_WITH_TIMEOUT(newPcm().size() >= kFrame, kWaitMs);
    QCOMPARE(newJournal().mid(0, 4), (QStringList{QStringLiteral("open"), QStringLiteral("SETFMT 16"),
                                                   QStringLiteral("CHANNELS 2"), QStringLiteral("SPEED 22050")}));
    QCOMPARE(newPcm().left(kFrame), sirenFrame());
    QCOMPARE(step(QStringLiteral("stop")).value(QStringLiteral("isPlaying")).toBool(), false);
    // Stopping a sound does not count as its end. The counter runs from the start of the service,
    // so this 0 also needs the test to come before those in which a file plays out.
    QCOMPARE(step(QStringLiteral("state")).value(QStringLiteral("ended")).toInt(), 0);
}

void tst_SoundService::wavFilePlaysPaddedAndEndsOnce()
{
    // Other sounds may have ended before, so the test waits for the next number and not for a
    // fixed one.
    const int endedBefore = step(QStringLiteral("state")).value(QStringLiteral("ended")).toInt();
    QCOMPARE(step(QStringLiteral("wav")).value(QStringLiteral("isPlaying")).toBool(), true);
    QVERIFY(m_tree.waitFor(QStringLiteral("ended %1").arg(endedBefore + 1), kWaitMs));
    QTRY_VERIFY_WITH_TIMEOUT(newJournal().contains(QStringLiteral("close")), kWaitMs);
    QCOMPARE(newJournal().mid(0, 4), (QStringList{QStringLiteral("open"), QStringLiteral("SETFMT 16"),
                                                   QStringLiteral("CHANNELS 1"), QStringLiteral("SPEED 11025")}));
    // The 20000 bytes fill one frame of 16384 and 3616 bytes of a second; the remaining 12768 are
    // zeros, which is silence in 16 bits.
    QCOMPARE(newPcm(), m_wavData + QByteArray(2 * kFrame - m_wavData.size(), '\0'));
    const QJsonObject state = step(QStringLiteral("state"));
    // Read after the device has closed, so a second ended signal during the shutdown would be
    // counted here.
    QCOMPARE(state.value(QStringLiteral("ended")).toInt(), endedBefore + 1);
    QCOMPARE(state.value(QStringLiteral("isPlaying")).toBool(), false);
    QVERIFY(m_tree.output().contains(QStringLiteral("закончилось проигрывание файла: ")));
}

// Every pass of a repeated file reaches an open device: the frames keep
// coming, each the whole file padded with 8-bit silence.
void tst_SoundService::roundRepeatsAudibly()
{
    QCOMPARE(step(QStringLiteral("loop")).value(QStringLiteral("isPlaying")).toBool(), true);
    // One pass is a full frame of 16384 bytes at 11025 bytes a second, about 1.5 s, so three take
    // some 4.5 s of real time.
    QTRY_VERIFY_WITH_TIMEOUT(newPcm().size() >= 3 * kFrame, 3 * kWaitMs);
    // Each pass opens the device anew, so the number of opens grows with the passes.
    QVERIFY(newJournal().count(QStringLiteral("open")) >= 3);
    // 4000 bytes of data and 12384 of padding; silence in unsigned 8-bit sound is 0x80, not 0.
    const QByteArray pass = m_loopData + QByteArray(kFrame - m_loopData.size(), '\x80');
    const QByteArray played = newPcm();
    // Goes over whole frames only; a piece at the end that is still being written is left out.
    for (int at = 0; at + kFrame <= played.size(); at += kFrame)
        QCOMPARE(played.mid(at, kFrame), pass);
    QCOMPARE(step(QStringLiteral("stop")).value(QStringLiteral("isPlaying")).toBool(), false);
    QTRY_COMPARE_WITH_TIMEOUT(newJournal().count(QStringLiteral("open")), newJournal().count(QStringLiteral("close")),
                              kWaitMs);
    // Taken once the opens and closes match. The request after it gives a stray frame time to
    // arrive before the sizes and bytes are compared again.
    const QByteArray stopped = newPcm();
    QCOMPARE(step(QStringLiteral("state")).value(QStringLiteral("isPlaying")).toBool(), false);
    QCOMPARE(newPcm(), stopped);
}

void tst_SoundService::fallbacksAndOtherSuffixes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("plays");
    // These are written as patterns: the part before the file name matches whatever directory the
    // installation lies in.
    QTest::addColumn<QString>("logged");
    // Each log line names this row's sound, so no earlier row answers it.
    QTest::newRow("upper-case suffix") << "upper" << true << "проиграть файл: \\S*ALARM\\.WAV";
    QTest::newRow("unknown sample") << "beep" << true << "не найден сэмпл: beep";
    // Neither played nor replaced by the siren, unlike the two rows above.
    QTest::newRow("other suffix") << "mp3" << false << "проиграть файл: \\S*music\\.mp3";
}

void tst_SoundService::fallbacksAndOtherSuffixes()
{
    QFETCH(QString, name);
    QFETCH(bool, plays);
    QFETCH(QString, logged);
    QCOMPARE(step(name).value(QStringLiteral("isPlaying")).toBool(), plays);
    QVERIFY(m_tree.waitFor(logged, kWaitMs));
    if (!plays) {
        // The log line has already appeared, and still the device was not opened.
        QCOMPARE(newJournal(), QStringList());
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(newPcm().size() >= kFrame, kWaitMs);
    // Both remaining rows come out as the siren. ALARM.WAV holds 11025 Hz mono, yet the device is
    // set to 22050 Hz stereo: a suffix in capitals is not played as a WAV file.
    QCOMPARE(newJournal().mid(1, 3), (QStringList{QStringLiteral("SETFMT 16"), QStringLiteral("CHANNELS 2"),
                                                   QStringLiteral("SPEED 22050")}));
    QCOMPARE(newPcm().left(kFrame), sirenFrame());
}

QTEST_GUILESS_MAIN(tst_SoundService)
#include "tst_soundservice.moc"
