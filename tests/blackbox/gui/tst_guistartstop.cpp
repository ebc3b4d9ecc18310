// How the desktop edition starts and stops as a user or a session manager
// meets it: a stop signal ends it as the tray's "Выгрузить" does, a display
// it cannot reach and a port another instance holds end the start with a
// reason and a failing exit code, and no tray icon comes before the start
// has succeeded.

#include <QtTest>

#include <csignal>

#include "guitree.h"
#include "trayicon.h"

namespace {

constexpr int kWindowMs = 30000;
const char kEndScript[] = "post.log('i', 'end ran');\npost.finished();\n";

} // namespace

class TstGuiStartStop : public QObject
{
    Q_OBJECT
private slots:
    void signalStopsAsTheTrayQuitDoes_data();
    void signalStopsAsTheTrayQuitDoes();
    void withoutDisplayItSaysWhy_data();
    void withoutDisplayItSaysWhy();
    void secondInstanceShowsNoTrayAndFails();
};

void TstGuiStartStop::signalStopsAsTheTrayQuitDoes_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("initScript");
    QTest::addColumn<QString>("busyLine");
    QTest::addColumn<QString>("openWindow");

    const QString idle = QStringLiteral("post.log('i', 'init ran');\n");
    QTest::newRow("SIGTERM") << int(SIGTERM) << QStringLiteral("SIGTERM") << idle << QString() << QString();
    QTest::newRow("SIGINT") << int(SIGINT) << QStringLiteral("SIGINT") << idle << QString() << QString();
    // The script waits in the box's own event loop: the box is closed and
    // the script does not hold the stop.
    QTest::newRow("SIGTERM under a modal box")
        << int(SIGTERM) << QStringLiteral("SIGTERM")
        << QStringLiteral("server.singleShot(100, function () { server.dialogInformation('ждёт', 'Окно'); });\n")
               + idle
        << QString() << QStringLiteral("^Окно");
    // A script that never returns holds the event loop: the signal aborts it.
    QTest::newRow("SIGTERM while a script loops")
        << int(SIGTERM) << QStringLiteral("SIGTERM")
        << QStringLiteral("server.singleShot(100, function () { post.log('i', 'looping'); while (true) {} });\n")
               + idle
        << QStringLiteral("looping") << QString();
}

void TstGuiStartStop::signalStopsAsTheTrayQuitDoes()
{
    QFETCH(int, signal);
    QFETCH(QString, name);
    QFETCH(QString, initScript);
    QFETCH(QString, busyLine);
    QFETCH(QString, openWindow);

    GuiTree tree;
    QVERIFY(tree.isReady());
    tree.addPost(QStringLiteral("main"), initScript);
    QVERIFY(tree.writeFile(QStringLiteral("stuff/main/end.js"), kEndScript));
    QVERIFY(tree.start());
    QVERIFY(tree.waitFor(QStringLiteral("init ran")));
    if (!busyLine.isEmpty())
        QVERIFY(tree.waitFor(busyLine));
    if (!openWindow.isEmpty())
        QVERIFY(tree.display().waitForWindow(openWindow, kWindowMs) != 0);
    QVERIFY2(tree.install().stop(signal), qPrintable(tree.output().right(2000)));
    QCOMPARE(tree.install().exitStatus(), QProcess::NormalExit);
    QCOMPARE(tree.install().exitCode(), 0);
    const QString out = tree.output();
    const int signalAt = out.indexOf(QStringLiteral("handle the signal '%1' - stop program").arg(name));
    QVERIFY2(signalAt > 0 && out.indexOf(QStringLiteral("end ran")) > signalAt, qPrintable(out.right(3000)));
    QVERIFY2(out.contains(QStringLiteral("приложение завершено")), qPrintable(out.right(3000)));
    QVERIFY(tree.install().todayLog().contains(QStringLiteral("end ran")));
}

void TstGuiStartStop::withoutDisplayItSaysWhy_data()
{
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("said");

    QTest::newRow("DISPLAY not set") << QString()
                                     << QStringLiteral("нет дисплея X (DISPLAY не задан): VornGui не может запуститься");
    QTest::newRow("nobody on the display")
        << QStringLiteral(":65000")
        << QStringLiteral("нет дисплея X (DISPLAY=:65000 недоступен): VornGui не может запуститься");
}

void TstGuiStartStop::withoutDisplayItSaysWhy()
{
    QFETCH(QString, display);
    QFETCH(QString, said);

    if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X65000")))
        QSKIP("a server runs on display :65000 here");
    GuiTree tree;
    QVERIFY(tree.isReady());
    if (display.isNull())
        tree.unsetEnv(QStringLiteral("DISPLAY"));
    else
        tree.setEnv(QStringLiteral("DISPLAY"), display);
    tree.addPost(QStringLiteral("main"), QStringLiteral("post.log('i', 'init ran');\n"));
    QVERIFY(tree.start(0, false));
    QVERIFY(tree.waitForExit());
    QCOMPARE(tree.install().exitStatus(), QProcess::NormalExit);
    QCOMPARE(tree.install().exitCode(), 1);
    QCOMPARE(tree.output().trimmed(), said);
}

// A second VornGui on the port of a running one shows why it cannot start,
// puts no second icon beside the first one's meanwhile, and fails; the first
// serves on.
void TstGuiStartStop::secondInstanceShowsNoTrayAndFails()
{
    GuiTree tree;
    QVERIFY(tree.isReady());
    tree.addPost(QStringLiteral("main"), QStringLiteral("post.log('i', 'init ran');\n"));
    QVERIFY(tree.start());
    XvfbDisplay& display = tree.display();
    QVERIFY(TrayIcon::window(display) != 0);
    QTRY_COMPARE_WITH_TIMEOUT(TrayIcon::shown(display).size(), 1, kWindowMs);

    QProcess second;
    second.setProcessEnvironment(tree.install().environment());
    second.setWorkingDirectory(tree.install().path(QStringLiteral("bin")));
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(tree.install().path(QStringLiteral("bin/VornGui")),
                 {QStringLiteral("-p"), QString::number(tree.httpPort())});
    const qulonglong box = display.waitForWindow(QStringLiteral("Ошибка запуска"), kWindowMs);
    QVERIFY2(box != 0, second.readAll().right(2000).constData());
    QCOMPARE(TrayIcon::shown(display).size(), 1);
    display.typeInto(box, {QStringLiteral("Return")});
    QVERIFY(second.waitForFinished(kWindowMs));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 1);
    QVERIFY(tree.get(QStringLiteral("/")).startsWith("HTTP/1.1"));
    QCOMPARE(TrayIcon::shown(display).size(), 1);
}

QTEST_GUILESS_MAIN(TstGuiStartStop)
#include "tst_guistartstop.moc"
