/*
 * Drives the player through a post's script engine, as a real script would. The slots share one
 * server, one post and one player object, so their order matters: beforeTheFirstPlay() expects a
 * player that has not played yet. The post's script counts ended signals in the global ends, which
 * the last slot reads. run() is the way into the engine, and init() marks the log before each
 * slot.
 */
#include <QtTest>

#include <QScriptEngine>
#include <QtEndian>

#include "posthost.h"
#include "vornlog.h"

// The player object as a post's script gets it from
// post.loadPlugin("PluginPlayer"): what it does before and without a
// playable file, and a short WAV file played to its end where the machine
// has a media back end that plays it.
class tst_PluginPlayer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void beforeTheFirstPlay();
    void refusedNames_data();
    void refusedNames();
    void fileEndsOnceWithoutRound();

private:
    QString run(const QString& code);

    PostHost m_host;
    VornPost* m_post = nullptr;
};

void tst_PluginPlayer::initTestCase()
{
    // The message about the end of a file has level 3, and the last slot looks for it in the log.
    setLogThreshold(3);
    QVERIFY(m_host.startServer());
    m_post = m_host.startPost(QStringLiteral("p1"),
                              "var player = post.loadPlugin('PluginPlayer'); var ends = 0;\n"
                              "player.ended.connect(function () { ++ends; });\n");
    QVERIFY(m_post);
}

void tst_PluginPlayer::cleanupTestCase()
{
    m_host.stop();
}

void tst_PluginPlayer::init()
{
    m_host.markLog();
}

// Runs code in the post's own engine, so globals such as player and ends last from call to call. A
// thrown error comes back as its text, and the exception is cleared to keep it out of the next
// call.
QString tst_PluginPlayer::run(const QString& code)
{
    QScriptEngine* engine = m_post->scriptEngine();
    const QString result = engine->evaluate(code).toString();
    engine->clearExceptions();
    return result;
}

void tst_PluginPlayer::beforeTheFirstPlay()
{
    // stop() is called while no QMediaPlayer exists yet, the case that isPlaying() guards.
    QCOMPARE(run(QStringLiteral("player.stop(); [player.objectName, player.isPlaying, player.round,"
                                " typeof player.install].join()")),
             QStringLiteral("player,false,true,undefined"));
}

void tst_PluginPlayer::refusedNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("logged");
    QTest::newRow("empty") << ""
                           << "необходимо указать проигрываемый файл player.play('/full/path/to/fileName.mp3');";
    QTest::newRow("missing") << "/no/such/song.mp3" << "не найден файл: /no/such/song.mp3";
}

void tst_PluginPlayer::refusedNames()
{
    QFETCH(QString, name);
    QFETCH(QString, logged);
    QCOMPARE(run(QStringLiteral("player.play('%1'); player.isPlaying").arg(name)), QStringLiteral("false"));
    QVERIFY(m_host.logHas(logged));
    // The application name is filled in when the player is made, which happens even for a refused
    // file name.
    QVERIFY(!QCoreApplication::applicationName().isEmpty());
}

void tst_PluginPlayer::fileEndsOnceWithoutRound()
{
    // A tenth of a second of 8-bit mono silence.
    QByteArray file("RIFF");
    const auto put32 = [&file](quint32 v) { char b[4]; qToLittleEndian(v, b); file.append(b, 4); };
    const auto put16 = [&file](quint16 v) { char b[2]; qToLittleEndian(v, b); file.append(b, 2); };
    // The bytes after this field: 4 for WAVE, 24 for the format chunk and 8 for the data header
    // make 36, plus 800 samples.
    put32(36 + 800);
    file.append("WAVEfmt ");
    // The 16 bytes of the format chunk: PCM, one channel, 8000 samples and 8000 bytes a second,
    // one byte a frame, 8 bits a sample.
    put32(16);
    put16(1);
    put16(1);
    put32(8000);
    put32(8000);
    put16(1);
    put16(8);
    file.append("data");
    put32(800);
    // 8-bit WAV samples are unsigned with their middle at 0x80, so zero bytes would not be
    // silence.
    file.append(QByteArray(800, '\x80'));
    PostHost::writeFile(QStringLiteral("data/short.wav"), file);
    const QString path = PostHost::path(QStringLiteral("data/short.wav"));
    // Round goes off before play(), or the end would start the file again and ended would not be
    // emitted.
    const QString playing = run(QStringLiteral("player.round = false; player.play('%1'); player.isPlaying").arg(path));
    if (playing != QLatin1String("true"))
        QSKIP("no media back end here plays a WAV file");
    // The retries keep the event loop turning, which the player needs to reach its end.
    QTRY_COMPARE_WITH_TIMEOUT(run(QStringLiteral("ends")), QStringLiteral("1"), 20000);
    QVERIFY(m_host.logHas(QStringLiteral("закончилось проигрывание файла : %1").arg(path)));
    QCOMPARE(run(QStringLiteral("player.isPlaying")), QStringLiteral("false"));
}

VORN_POST_TEST_MAIN(tst_PluginPlayer)
#include "tst_pluginplayer.moc"
