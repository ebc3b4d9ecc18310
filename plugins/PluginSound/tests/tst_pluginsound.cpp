/*
 * Runs script snippets against one sound object, made once in initTestCase() and kept in the
 * post's script engine as the global "sound". Each test evaluates a line of script through run()
 * and compares the result as text, then looks for the expected message in the log. Since the
 * object is shared, a test cannot count on an untouched state.
 */
#include <QtTest>

#include <QScriptEngine>

#include "posthost.h"
#include "vornlog.h"

// The sound object as a post's script gets it from
// post.loadPlugin("PluginSound") on a machine without a playback device.
class tst_PluginSound : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void freshObject();
    void emptyNameIsAHint();
    void withoutDeviceNothingPlays_data();
    void withoutDeviceNothingPlays();

private:
    QString run(const QString& code);

    PostHost m_host;
    VornPost* m_post = nullptr;
};

void tst_PluginSound::initTestCase()
{
    // A skip in initTestCase() skips the whole class: with a real device the sounds would play and
    // the expected failures would not come.
    if (QFile::exists(QStringLiteral("/dev/dsp")))
        QSKIP("this machine has a playback device");
    setLogThreshold(3);
    QVERIFY(m_host.startServer());
    m_post = m_host.startPost(QStringLiteral("p1"), "var sound = post.loadPlugin('PluginSound');\n");
    QVERIFY(m_post);
}

void tst_PluginSound::cleanupTestCase()
{
    m_host.stop();
}

void tst_PluginSound::init()
{
    m_host.markLog();
}

QString tst_PluginSound::run(const QString& code)
{
    QScriptEngine* engine = m_post->scriptEngine();
    const QString result = engine->evaluate(code).toString();
    // A script error comes back as its text in the result; clearing it keeps it from staying
    // behind in the shared engine.
    engine->clearExceptions();
    return result;
}

void tst_PluginSound::freshObject()
{
    // The stop() comes first because the object may have been used already. The last item shows
    // that install is not visible to scripts.
    QCOMPARE(run(QStringLiteral("sound.stop(); [sound.objectName, sound.round, sound.isPlaying,"
                                " typeof sound.install].join()")),
             QStringLiteral("sound,true,false,undefined"));
}

void tst_PluginSound::emptyNameIsAHint()
{
    QCOMPARE(run(QStringLiteral("sound.play(''); sound.isPlaying")), QStringLiteral("false"));
    QVERIFY(m_host.logHas(QStringLiteral("необходимо указать проигрываемый файл play('/full/path/to/fileName.wav');")));
}

void tst_PluginSound::withoutDeviceNothingPlays_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("logged");
    QTest::newRow("siren") << "sirena" << "проиграть сэмпл: sirena";
    // A missing file falls back to the siren, so the log names "sirena" and not the path.
    QTest::newRow("missing file") << "/no/such/alarm.wav" << "проиграть сэмпл: sirena";
}

void tst_PluginSound::withoutDeviceNothingPlays()
{
    QFETCH(QString, name);
    QFETCH(QString, logged);
    QCOMPARE(run(QStringLiteral("sound.play('%1'); sound.isPlaying").arg(name)), QStringLiteral("false"));
    QVERIFY(m_host.logHas(logged));
    // Both rows get as far as the device and fail there, which is why isPlaying is false.
    QVERIFY(m_host.logHas(QStringLiteral("не смог открыть устройство воспроизведения: /dev/dsp")));
}

VORN_POST_TEST_MAIN(tst_PluginSound)
#include "tst_pluginsound.moc"
