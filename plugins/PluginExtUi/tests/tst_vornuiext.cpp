#include <QtTest>

#include <QJsonDocument>
#include <QJsonObject>
#include <QLibrary>
#include <QLocalSocket>

#include <signal.h>

#include "uiextposthost.h"

namespace {

// Loaders start slowly on a loaded machine.
constexpr int kWaitMs = 60000;

} // namespace

// The driver against a stand-in loader that notes what it is started with
// and what it hears: the argument list, the greeting, pings, maps both ways,
// "END", restarts and the ends of loaders a later ui_load replaced.
class tst_VornUiExt : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void startsTheLoaderAndGreetsIt();
    void tracedDriverAnswersWithTheHostThreshold_data();
    void tracedDriverAnswersWithTheHostThreshold();
    void pingsAtItsInterval();
    void mapsBothWays();
    void replacedLoaderEndsWithoutHarm();
    void autoLoadRestarts();
    void refusals_data();
    void refusals();
    void strangerOnTheLinkIsRefused();
    void exportsAreUnmangled();

private:
    // What the stand-in noted, one JSON object a line.
    QList<QJsonObject> heard() const;
    QList<QJsonObject> heard(const QString& kind) const;
    bool heardText(const QString& text) const;
    QString formFile() const { return m_dir.filePath(QStringLiteral("form.ui")); }

    UiExtPostHost m_ui;
    // Lives as long as the test object, so it is shared by the tests; init() therefore deletes the
    // notes in it each time.
    QTemporaryDir m_dir;
};

void tst_VornUiExt::init()
{
    QVERIFY(m_dir.isValid());
    QFile::remove(m_dir.filePath(QStringLiteral("heard")));
    QFile form(formFile());
    QVERIFY(form.open(QIODevice::WriteOnly));
    form.write("<ui version=\"4.0\"/>");
    form.close();
    qputenv("VORN_FAKE_UI_DIR", m_dir.path().toLocal8Bit());
    // Set again for each test because autoLoadRestarts switches the mode to "quit".
    qputenv("VORN_FAKE_UI_MODE", "echo");
    QVERIFY(m_ui.start());
    m_ui.host.run(QStringLiteral("var form = '%1';").arg(formFile()));
}

void tst_VornUiExt::cleanup()
{
    // Auto-load goes off first, so that a loader ending from here on is not started again while
    // the host shuts down.
    m_ui.host.run(QStringLiteral("ui.auto_load = false; ui.ui_load('/nonexistent.ui');"));
    m_ui.stop();
}

// Reads the whole file again on each call, so it can be polled. No file yet means nothing noted
// and gives an empty list. A line caught half written parses to an empty object, which heard(kind)
// then leaves out because it has no such key.
QList<QJsonObject> tst_VornUiExt::heard() const
{
    QList<QJsonObject> lines;
    QFile file(m_dir.filePath(QStringLiteral("heard")));
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.isEmpty())
            lines << QJsonDocument::fromJson(line).object();
    }
    return lines;
}

QList<QJsonObject> tst_VornUiExt::heard(const QString& kind) const
{
    QList<QJsonObject> found;
    for (const QJsonObject& line : heard()) {
        if (line.contains(kind))
            found << line;
    }
    return found;
}

bool tst_VornUiExt::heardText(const QString& text) const
{
    for (const QJsonObject& line : heard(QStringLiteral("message"))) {
        // The greeting is noted as an object, for which toString() gives an empty string, so it
        // matches no plain text.
        if (line.value(QStringLiteral("message")).toString() == text)
            return true;
    }
    return false;
}

void tst_VornUiExt::startsTheLoaderAndGreetsIt()
{
    QCOMPARE(m_ui.host.text(QStringLiteral("ui.ui_load(form, 'Tool|WindowStaysOnTopHint')")), QStringLiteral("true"));
    QCOMPARE(m_ui.host.text(QStringLiteral("ui.objectName")), QStringLiteral("ui_msr"));
    // Waiting for this message means that the arguments and the greeting, noted earlier, are in
    // the file when they are read below.
    QTRY_VERIFY_WITH_TIMEOUT(heardText(QStringLiteral("T_OFF 0")), kWaitMs);
    const QJsonArray args = heard(QStringLiteral("args")).value(0).value(QStringLiteral("args")).toArray();
    QCOMPARE(args.size(), 8);
    // The link name is made at run time, so it is compared with itself here and only its ending is
    // checked below. 262155 is the sum of the two window flags: Tool is 11 and
    // WindowStaysOnTopHint 262144. 10000 is the ping interval when the script sets none.
    const QStringList expected {"-ui", formFile(), "-p", args.at(3).toString(), "-ws", "262155", "-ms", "10000"};
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(args.at(i).toString(), expected.at(i));
    QVERIFY(args.at(3).toString().endsWith(QLatin1String("_pipe")));
    const QJsonObject greeting = heard(QStringLiteral("message")).value(0).value(QStringLiteral("message")).toObject();
    QCOMPARE(QJsonDocument(greeting).toJson(QJsonDocument::Compact),
             QByteArray("{\"$cn\":{\"brand\":\"Vorn\",\"postName\":\"scriptEngine\",\"qt\":\"5158\"}}"));
    QVERIFY(m_ui.host.waitFor(QStringLiteral("heard[0] == 'INIT'"), kWaitMs));
    QCOMPARE(m_ui.host.text(QStringLiteral("ui.loaded")), QStringLiteral("true"));
}

void tst_VornUiExt::tracedDriverAnswersWithTheHostThreshold_data()
{
    QTest::addColumn<int>("threshold");
    // Zero is worth its own row: "T_ON 0" has to differ from the "T_OFF 0" of a driver without a
    // trace.
    QTest::newRow("threshold 2") << 2;
    QTest::newRow("threshold 0") << 0;
}

// A driver with its trace on hands the loader the host's log threshold.
void tst_VornUiExt::tracedDriverAnswersWithTheHostThreshold()
{
    QFETCH(int, threshold);
    // As in the programs: the server is a child of the application, where
    // the driver finds it by name.
    m_ui.host.server->setParent(QCoreApplication::instance());
    m_ui.host.run(QStringLiteral("var before = server.logTrsh; server.logTrsh = %1; ui.traceLog = true;").arg(threshold));
    QCOMPARE(m_ui.host.text(QStringLiteral("ui.ui_load(form)")), QStringLiteral("true"));
    QTRY_VERIFY_WITH_TIMEOUT(heardText(QStringLiteral("T_ON %1").arg(threshold)), kWaitMs);
    m_ui.host.run(QStringLiteral("server.logTrsh = before;"));
    QVERIFY(m_ui.host.waitFor(QStringLiteral("heard[0] == 'INIT'"), kWaitMs));
    // Checked after "INIT" has arrived, when the greeting exchange is over; before that, a missing
    // message would prove nothing.
    QVERIFY(!heardText(QStringLiteral("T_OFF 0")));
}

void tst_VornUiExt::pingsAtItsInterval()
{
    // The interval has to be set before ui_load because it is handed over on the command line, as
    // the last argument. 30 ms makes the first ping come quickly.
    QCOMPARE(m_ui.host.text(QStringLiteral("ui.ping_time = 30; ui.ui_load(form)")), QStringLiteral("true"));
    QTRY_VERIFY_WITH_TIMEOUT(heardText(QStringLiteral("PING")), kWaitMs);
    const QJsonArray args = heard(QStringLiteral("args")).value(0).value(QStringLiteral("args")).toArray();
    // Without a second argument to ui_load the window flags are 0.
    QCOMPARE(args.at(5).toString(), QStringLiteral("0"));
    QCOMPARE(args.at(7).toString(), QStringLiteral("30"));
}

void tst_VornUiExt::mapsBothWays()
{
    // Sending a text while no loader runs raises nothing, or the expression would not end in true.
    // Once the link is up, the same kind of argument gives a TypeError.
    QCOMPARE(m_ui.host.text(QStringLiteral("ui.send('early'); ui.ui_load(form)")), QStringLiteral("true"));
    QVERIFY(m_ui.host.waitFor(QStringLiteral("heard.length > 0"), kWaitMs));
    QCOMPARE(m_ui.host.attempt(QStringLiteral("ui.send('text')")),
             QStringLiteral("TypeError: поддерживаются только нативные объекты JS"));
    m_ui.host.run(QStringLiteral("ui.send({form: {visible: true, n: 2}})"));
    QVERIFY(m_ui.host.waitFor(QStringLiteral("heard.length > 1"), kWaitMs));
    // The script puts visible before n, but the echo has n first: Qt's maps and JSON objects keep
    // their keys sorted, so the order given by the script is lost on the way.
    QCOMPARE(m_ui.host.text(QStringLiteral("heard[1]")), QStringLiteral("{\"form\":{\"n\":2,\"visible\":true}}"));
}

// The end of a loader that a later ui_load replaced left the new one without
// its link; now only the loader last started counts.
void tst_VornUiExt::replacedLoaderEndsWithoutHarm()
{
    QCOMPARE(m_ui.host.text(QStringLiteral("ui.ui_load(form)")), QStringLiteral("true"));
    QTRY_VERIFY_WITH_TIMEOUT(heardText(QStringLiteral("T_OFF 0")), kWaitMs);
    QCOMPARE(m_ui.host.text(QStringLiteral("ui.ui_load(form)")), QStringLiteral("true"));
    QTRY_COMPARE_WITH_TIMEOUT(heard(QStringLiteral("closed")).size(), 1, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(heardText(QStringLiteral("END")), kWaitMs);
    // One "INIT" from each of the two loaders; the echo checked at the end is therefore the third
    // entry.
    QVERIFY(m_ui.host.waitFor(QStringLiteral("heard.length == 2"), kWaitMs));
    // Reaped: the driver has handled its end.
    const int replaced = heard(QStringLiteral("args")).value(0).value(QStringLiteral("pid")).toInt();
    // Signal 0 sends nothing and only asks whether the process exists. One that has ended but has
    // not been waited for still counts as existing, so a nonzero result means that it has been
    // reaped.
    QTRY_VERIFY_WITH_TIMEOUT(kill(replaced, 0) != 0, kWaitMs);
    m_ui.host.run(QStringLiteral("ui.send({after: 1})"));
    QVERIFY(m_ui.host.waitFor(QStringLiteral("heard.length == 3"), kWaitMs));
    QCOMPARE(m_ui.host.text(QStringLiteral("heard[2]")), QStringLiteral("{\"after\":1}"));
}

void tst_VornUiExt::autoLoadRestarts()
{
    qputenv("VORN_FAKE_UI_MODE", "quit");
    QCOMPARE(m_ui.host.text(QStringLiteral("ui.auto_load = true; ui.ui_load(form, 'Dialog')")),
             QStringLiteral("true"));
    // Three starts show that a restarted loader is itself restarted, not just the first one.
    QTRY_VERIFY_WITH_TIMEOUT(heard(QStringLiteral("args")).size() >= 3, kWaitMs);
    const QList<QJsonObject> starts = heard(QStringLiteral("args"));
    QVERIFY(starts.at(0).value(QStringLiteral("pid")) != starts.at(1).value(QStringLiteral("pid")));
    // A restart keeps the window flags of the original call: Dialog is 3.
    QCOMPARE(starts.at(1).value(QStringLiteral("args")).toArray().at(5).toString(), QStringLiteral("3"));
    QVERIFY(m_ui.host.logHas(QStringLiteral("процесс form.ui завершен. Автозагрузка включена")));
}

void tst_VornUiExt::refusals_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("logged");
    QTest::newRow("no form") << "ui.ui_load('/nonexistent/form.ui')" << "не найден ui файл /nonexistent/form.ui";
    QTest::newRow("loader that cannot run") << "ui.ui_load(form)" << "ошибка запуска: не найден загрузчик ui";
}

void tst_VornUiExt::refusals()
{
    QFETCH(QString, code);
    QFETCH(QString, logged);
    const QString loader = QCoreApplication::applicationDirPath() + QLatin1String("/VornUi");
    const QFile::Permissions permissions = QFile::permissions(loader);
    // The file stays in place but loses its execute permission, so the start itself fails; the
    // driver reports this as a loader not found.
    if (QTest::currentDataTag() == QLatin1String("loader that cannot run"))
        QFile::setPermissions(loader, QFile::ReadOwner | QFile::WriteOwner);
    const QString result = m_ui.host.text(code);
    // Restored before any comparison: a failing QCOMPARE returns at once and would leave the
    // loader unable to run for the tests that follow.
    QFile::setPermissions(loader, permissions);
    QCOMPARE(result, QStringLiteral("false"));
    QTRY_VERIFY_WITH_TIMEOUT(m_ui.host.logHas(logged), kWaitMs);
    QCOMPARE(m_ui.host.text(QStringLiteral("ui.loaded")), QStringLiteral("false"));
}

// Another process of the user on the link gets no greeting and is closed;
// the loader still gets its own.
void tst_VornUiExt::strangerOnTheLinkIsRefused()
{
    qputenv("VORN_FAKE_UI_MODE", "echo");
    QCOMPARE(m_ui.host.text(QStringLiteral("ui.ui_load(form)")), QStringLiteral("true"));
    QTRY_VERIFY_WITH_TIMEOUT(heardText(QStringLiteral("T_OFF 0")), kWaitMs);
    // The link name is taken from the loader's own arguments, which lets the test connect to it as
    // a second client.
    const QString name = heard(QStringLiteral("args")).value(0).value(QStringLiteral("args")).toArray().at(3).toString();
    QLocalSocket stranger;
    stranger.connectToServer(name);
    QVERIFY(stranger.waitForConnected(5000));
    QTRY_COMPARE_WITH_TIMEOUT(stranger.state(), QLocalSocket::UnconnectedState, kWaitMs);
    // Nothing was sent before the link was closed, so the greeting did not go out to this client.
    QCOMPARE(stranger.bytesAvailable(), 0);
    QVERIFY(m_ui.host.logHas(QStringLiteral("отклонено подключение чужого процесса")));
    m_ui.host.run(QStringLiteral("ui.send({still: true})"));
    // "INIT" and the echo of this map make two entries: the loader's link outlived the refusal.
    QVERIFY(m_ui.host.waitFor(QStringLiteral("heard.length == 2"), kWaitMs));
}

void tst_VornUiExt::exportsAreUnmangled()
{
    // Looking the functions up by their plain names works only while they are exported with C
    // linkage. The casts are not checked by the compiler, so both aliases have to follow the
    // plug-in's signatures by hand.
    QLibrary library(QCoreApplication::applicationDirPath() + QLatin1String("/../" VORN_PLUGIN_SUBDIR "/libVornPluginExtUi.so"));
    QVERIFY2(library.load(), qPrintable(library.errorString()));
    using FillMap = void (*)(QVariantMap&);
    using OpenUrl = bool (*)(const QVariant&);
    const auto locations = reinterpret_cast<FillMap>(library.resolve("storageLocations"));
    const auto names = reinterpret_cast<FillMap>(library.resolve("storageDisplayNames"));
    const auto open = reinterpret_cast<OpenUrl>(library.resolve("openUrl"));
    QVERIFY(locations && names && open);
    // The extra entry shows that the function replaces what the map held: "other" is gone from the
    // keys afterwards.
    QVariantMap map {{QStringLiteral("other"), 1}};
    locations(map);
    QCOMPARE(map.keys(), QStringList({"applications", "cache", "data", "desktop", "documents", "fonts", "home",
                                      "movies", "music", "pictures", "temp"}));
    QCOMPARE(QDir(map.value(QStringLiteral("home")).toString()), QDir::home());
    names(map);
    QCOMPARE(map.size(), 11);
    const QByteArray display = qgetenv("DISPLAY");
    // openUrl has to return false in both cases, for a display on another host and for none at
    // all. The old value is put back at the end.
    qputenv("DISPLAY", "otherhost:0");
    QVERIFY(!open(QStringLiteral("http://127.0.0.1/")));
    qunsetenv("DISPLAY");
    QVERIFY(!open(QStringLiteral("http://127.0.0.1/")));
    qputenv("DISPLAY", display);
}

VORN_POST_TEST_MAIN(tst_VornUiExt)
#include "tst_vornuiext.moc"
