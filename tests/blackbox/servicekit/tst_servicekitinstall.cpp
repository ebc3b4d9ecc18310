#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include "servicekittest.h"

// Installing and uninstalling under systemd, in the sandbox: the unit, the
// init script, the links and the registry entry, and what fails how.
class tst_ServiceKitInstall : public ServiceKitTest
{
    Q_OBJECT
private slots:
    void installWritesUnitScriptLinksAndEntry();
    void unitPassesSystemdAnalyze();
    void installTwiceKeepsTheFirst();
    void installWithoutSystemdWritesTheEntryOnly();
    void failedInstallLeavesNothing_data();
    void failedInstallLeavesNothing();
    void uninstallRemovesEverything();
    void uninstallKeepsAUnitThatWillNotStop();
    void uninstallWhatIsNotInstalled();
    void startAndStopThroughSystemctl_data();
    void startAndStopThroughSystemctl();

private:
    bool installKassa(const QStringList& extra = {QStringLiteral("-a"), QStringLiteral("-p 8081")});
};

namespace {

const QString kName = QStringLiteral("Kassa");
const QString kUnit = QStringLiteral("/usr/lib/systemd/system/Kassa.service");
const QString kInitScript = QStringLiteral("/etc/init.d/Kassa");
const QString kRegistry = QStringLiteral("/etc/VornService.conf");

// Compared byte for byte, so even a changed blank fails. The script passes its own file name on as
// the unit: "/etc/init.d/Kassa start" runs "systemctl start Kassa".
const char* const kInitScriptText =
    "#!/bin/sh\n"
    "\n"
    "### BEGIN INIT INFO\n"
    "# Provides:          Kassa\n"
    "# Required-Start:    $all\n"
    "# Required-Stop:\n"
    "# Default-Start:     2 3 4 5\n"
    "# Default-Stop:\n"
    "# Short-Description: Vorn Service \"Kassa\"\n"
    "### END INIT INFO\n"
    "\n"
    "if [ -z $1 ]; then\n"
    " echo \"Usage: $0 {start|stop|reload|restart|try-restart|reload-or-restart}\"\n"
    " exit\n"
    "fi\n"
    "\n"
    "systemctl $1 `basename $0`\n";

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A missing file reads like an empty one, so tests ask QFileInfo::exists() when absence is the
    // point.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString registryValue(const QString& key)
{
    // Opened anew for each value, because it is the program, another process, that writes the
    // file. A missing key gives an empty text just as an empty value does.
    return QSettings(kRegistry, QSettings::IniFormat).value(QStringLiteral("services/Kassa/") + key).toString();
}

bool registered()
{
    QSettings registry(kRegistry, QSettings::IniFormat);
    registry.beginGroup(QStringLiteral("services"));
    // Looks for the group and not for one key, so an entry that was removed only in part still
    // counts as registered.
    return registry.childGroups().contains(kName);
}

// The arguments as the status lines show them: 70 characters, a dot on
// every tenth place that padding fills.
QString statusWord(const QString& arguments)
{
    QString word = arguments;
    // "daemon-reload" has 13 characters: seven blanks bring it to 20, then dots go to the places
    // 20, 30, 40, 50 and 60 with blanks between. "stop Kassa" has 10, so its first added character
    // is a dot. Arguments of 70 characters or more stay as they are.
    while (word.size() < 70)
        word += word.size() % 10 == 0 ? QLatin1Char('.') : QLatin1Char(' ');
    return word;
}

QString statusLine(const QString& arguments, const char* mark)
{
    return QStringLiteral("Run: systemctl %1 [%2]\n").arg(statusWord(arguments), QLatin1String(mark));
}

QString linkText(const QString& path)
{
    char text[4096];
    // Gives the link's own text and not the file it leads to, so relative and absolute links can
    // be told apart. readlink() adds no closing zero, hence the length; a path that is no link
    // gives an empty text.
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), text, sizeof(text));
    return length > 0 ? QString::fromLocal8Bit(text, int(length)) : QString();
}

mode_t modeOf(const QString& path)
{
    struct stat info;
    // Follows links. The mask keeps the setuid, setgid and sticky bits, so a comparison with 0755
    // also demands that none of them is set; 0 stands for a file that is not there.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

} // namespace

bool tst_ServiceKitInstall::installKassa(const QStringList& extra)
{
    // Just the exit code is looked at, since installWritesUnitScriptLinksAndEntry() covers the
    // rest of an installation. The arguments in extra come after the name, so a test can leave out
    // or replace "-a".
    const ServiceTree::Run run = tree().run(QStringList{QStringLiteral("-i"), QStringLiteral("-n"), kName} + extra);
    sandbox().clearCalls();
    return run.code == 0;
}

void tst_ServiceKitInstall::installWritesUnitScriptLinksAndEntry()
{
    const ServiceTree::Run run = tree().run({"-i", "-n", kName, "-a", "-p 8081"});
    QCOMPARE(run.code, 0);
    const QString program = tree().programPath();
    const QString root = tree().install().root();
    // The output is matched as a whole, so the status line, the hint and the closing message must
    // come in this order with nothing in between.
    QCOMPARE(run.out, QStringLiteral("Установка службы Kassa для systemd\n") + statusLine("daemon-reload", "OK")
                 + QStringLiteral("Не забудьте включить службу Kassa и запустить её\n"
                                  "Пример:\n"
                                  "systemctl enable  Kassa\n"
                                  "systemctl start   Kassa\n"
                                  "  или\n"
                                  "/etc/init.d/Kassa start\n"
                                  "\n"
                                  "The service Kassa has been installed under:\n %1 -p 8081\n")
                       .arg(program));
    // Two calls and no more: the installation neither enables nor starts the service, which the
    // printed hint leaves to the user.
    QCOMPARE(sandbox().systemctlCalls(), (QStringList{"--version", "daemon-reload"}));

    // Split into lines so that contains() asks for a complete line; a longer line that merely
    // holds the text does not pass.
    const QStringList unit = QString::fromLocal8Bit(readFile(kUnit)).split(QLatin1Char('\n'));
    for (const QString& line : {QStringLiteral("Description=Vorn service 'Kassa'"), QStringLiteral("User=root"),
                                QStringLiteral("Group=root"), QStringLiteral("WorkingDirectory=") + root,
                                QStringLiteral("ExecStart=%1 -n Kassa -p 8081").arg(program),
                                QStringLiteral("ExecStartPre=+/bin/rm -f %1/temp/Vorn-Kassa.pid").arg(root),
                                QStringLiteral("# ReadWritePaths=%1/logs").arg(root)})
        QVERIFY2(unit.contains(line), qPrintable(line));

    QCOMPARE(readFile(kInitScript), QByteArray(kInitScriptText));
    QCOMPARE(modeOf(kInitScript), mode_t(0755));
    // This link is relative, as "../.." leads from /etc/init.d to /; the two in the program's
    // folder are absolute.
    QCOMPARE(linkText(kInitScript + QStringLiteral(".service")), QStringLiteral("../../usr/lib/systemd/system/Kassa.service"));
    QCOMPARE(linkText(root + QStringLiteral("/Kassa.service")), kUnit);
    QCOMPARE(linkText(root + QStringLiteral("/Kassa")), kInitScript);

    QCOMPARE(registryValue(QStringLiteral("path")), program);
    QCOMPARE(registryValue(QStringLiteral("description")), QStringLiteral("Vorn service 'Kassa'"));
    QCOMPARE(registryValue(QStringLiteral("automaticStartup")), QStringLiteral("0"));
    QCOMPARE(registryValue(QStringLiteral("args")), QStringLiteral("-p 8081"));
}

void tst_ServiceKitInstall::unitPassesSystemdAnalyze()
{
    QVERIFY(installKassa());
    QProcess analyze;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The unit folder is all but empty in the sandbox, so the units that Kassa.service depends on,
    // down to the default targets, are looked up in the read-only view of the real ones.
    environment.insert(QStringLiteral("SYSTEMD_UNIT_PATH"), ServiceSandbox::realUnitDir());
    analyze.setProcessEnvironment(environment);
    // The unit goes in by its full path, because the search path above does not lead to it.
    analyze.start(QStringLiteral("systemd-analyze"), {QStringLiteral("verify"), kUnit});
    // Also false when systemd-analyze could not be started at all.
    QVERIFY(analyze.waitForFinished(60000));
    const QString report = QString::fromLocal8Bit(analyze.readAllStandardError() + analyze.readAllStandardOutput());
    QVERIFY2(analyze.exitStatus() == QProcess::NormalExit && analyze.exitCode() == 0, qPrintable(report));
}

void tst_ServiceKitInstall::installTwiceKeepsTheFirst()
{
    QVERIFY(installKassa());
    // Asks for another port than the first installation did, so the registry check below shows
    // which of the two was kept. The refusal is a message on the error output and still ends with
    // 0.
    const ServiceTree::Run run = tree().run({"-i", "-n", kName, "-a", "-p 9090"});
    QCOMPARE(run.code, 0);
    QCOMPARE(run.err, QStringLiteral("The service Kassa is already installed\n"));
    QCOMPARE(registryValue(QStringLiteral("args")), QStringLiteral("-p 8081"));
    // Meaningful because installKassa() has cleared the "daemon-reload" of the first installation.
    QVERIFY(!sandbox().systemctlCalls().contains(QStringLiteral("daemon-reload")));
}

void tst_ServiceKitInstall::installWithoutSystemdWritesTheEntryOnly()
{
    sandbox().setSystemd(false);
    const ServiceTree::Run run = tree().run({"-i", "-n", kName});
    QCOMPARE(run.code, 0);
    // Without "-a" the arguments are empty, which leaves the blank between the path and the line
    // end.
    QCOMPARE(run.out, QStringLiteral("The service Kassa has been installed under:\n %1 \n").arg(tree().programPath()));
    QVERIFY(!QFileInfo::exists(kUnit));
    QVERIFY(!QFileInfo::exists(kInitScript));
    QVERIFY(registered());
    // An empty text alone could also mean a missing entry, hence the registered() check before it.
    QCOMPARE(registryValue(QStringLiteral("args")), QString());
    // Without systemd not even "--version" is asked.
    QCOMPARE(sandbox().systemctlCalls(), QStringList());
}

void tst_ServiceKitInstall::failedInstallLeavesNothing_data()
{
    // An empty fault means that the arguments alone make the installation fail. The reason is a
    // regular expression to be found somewhere in the error output.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("reason");

    QTest::newRow("unit folder read-only") << "read-only" << QStringList{"-i", "-n", kName}
                                           << "could not be installed: .*Read-only file system";
    QTest::newRow("daemon-reload fails") << "reload" << QStringList{"-i", "-n", kName}
                                         << "could not be installed: systemctl daemon-reload failed";
    // Written into the unit, the line break would end the ExecStart line and make the rest a
    // directive of its own, here one that runs /bin/false.
    QTest::newRow("line break in the arguments")
        << "" << QStringList{"-i", "-n", kName, "-a", "-p 1\nExecStartPre=/bin/false"} << "hold a line break";
    QTest::newRow("registry unwritable") << "registry" << QStringList{"-i", "-n", kName}
                                         << "Cannot install \"Kassa\". Cannot write to: /etc/VornService.conf.";
}

void tst_ServiceKitInstall::failedInstallLeavesNothing()
{
    QFETCH(QString, fault);
    QFETCH(QStringList, args);
    QFETCH(QString, reason);

    // The faults are set before the run and touch this test's sandbox alone, so the next row
    // starts without them.
    if (fault == QLatin1String("read-only"))
        QVERIFY(sandbox().makeUnitDirReadOnly());
    if (fault == QLatin1String("reload"))
        sandbox().failVerb(QStringLiteral("daemon-reload"));
    if (fault == QLatin1String("registry")) {
        // A folder where the file belongs cannot be written over; systemd is
        // left out so that no unit is written first.
        sandbox().setSystemd(false);
        QVERIFY(QDir().mkpath(kRegistry));
    }
    const ServiceTree::Run run = tree().run(args);
    QCOMPARE(run.code, 255);
    QVERIFY2(QRegularExpression(reason).match(run.err).hasMatch(), qPrintable(run.err));
    QVERIFY2(!run.out.contains(QStringLiteral("has been installed")), qPrintable(run.out));
    QVERIFY(!QFileInfo::exists(kUnit));
    QVERIFY(!QFileInfo::exists(kInitScript));
    QVERIFY(!QFileInfo::exists(tree().install().root() + QStringLiteral("/Kassa.service")));
    // In the "registry" row the path is a folder, which holds no settings to read.
    if (fault != QLatin1String("registry"))
        QVERIFY(!registered());
    // The unit is written before systemd is told to reload, so this row covers the taking back of
    // files already made. The failed call is marked "ER", and what systemctl printed is repeated
    // below an "Err:" line that carries the same padded arguments.
    if (fault == QLatin1String("reload")) {
        QVERIFY2(run.out.contains(statusLine("daemon-reload", "ER")), qPrintable(run.out));
        QVERIFY2(run.out.contains(QStringLiteral("Err: systemctl %1\nstand-in: daemon-reload refused\n")
                                      .arg(statusWord("daemon-reload"))),
                 qPrintable(run.out));
    }
}

void tst_ServiceKitInstall::uninstallRemovesEverything()
{
    QVERIFY(installKassa());
    const ServiceTree::Run run = tree().run({"-u", "-n", kName});
    QCOMPARE(run.code, 0);
    QCOMPARE(run.out, QStringLiteral("Удаление службы Kassa из systemd\n") + statusLine("stop Kassa", "OK")
                 + statusLine("disable Kassa", "OK") + statusLine("daemon-reload", "OK")
                 + QStringLiteral("The service Kassa has been uninstalled.\n"));
    // "--version" is asked by the uninstall itself, as the calls of the installation are cleared.
    // The order counts: the service is stopped and disabled first, and the reload comes last so
    // that systemd forgets the removed unit.
    QCOMPARE(sandbox().systemctlCalls(), (QStringList{"--version", "stop Kassa", "disable Kassa", "daemon-reload"}));
    // isSymLink() is asked as well, because exists() follows links and is false for a link whose
    // target is gone.
    for (const QString& path : {kUnit, kInitScript, kInitScript + QStringLiteral(".service"),
                                tree().install().root() + QStringLiteral("/Kassa"), tree().install().root() + QStringLiteral("/Kassa.service")})
        QVERIFY2(!QFileInfo(path).exists() && !QFileInfo(path).isSymLink(), qPrintable(path));
    QVERIFY(!registered());
}

void tst_ServiceKitInstall::uninstallKeepsAUnitThatWillNotStop()
{
    QVERIFY(installKassa());
    sandbox().failVerb(QStringLiteral("stop"));
    const ServiceTree::Run run = tree().run({"-u", "-n", kName});
    QCOMPARE(run.code, 255);
    QCOMPARE(run.err, QStringLiteral("The service Kassa could not be uninstalled\n"));
    QVERIFY(!run.out.contains(QStringLiteral("has been uninstalled")));
    // The failed stop ends the uninstall before anything is disabled or removed. Unit, script and
    // entry all stay, so a service that may still be running can be managed as before.
    QVERIFY(!sandbox().systemctlCalls().contains(QStringLiteral("disable Kassa")));
    QVERIFY(QFileInfo::exists(kUnit));
    QVERIFY(QFileInfo::exists(kInitScript));
    QVERIFY(registered());
}

void tst_ServiceKitInstall::uninstallWhatIsNotInstalled()
{
    const ServiceTree::Run run = tree().run({"-u", "-n", kName});
    // A service that is not there leaves nothing to do, so the run succeeds and says so on the
    // error output.
    QCOMPARE(run.code, 0);
    QCOMPARE(run.err, QStringLiteral("The service Kassa is not installed\n"));
    QVERIFY(!sandbox().systemctlCalls().contains(QStringLiteral("stop Kassa")));
}

void tst_ServiceKitInstall::startAndStopThroughSystemctl_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("active");
    QTest::addColumn<QString>("failing");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("message");

    QTest::newRow("-s starts the unit") << QStringList{"-s", "-n", kName} << QByteArray("inactive") << QString() << 0
                                        << "start Kassa" << QString();
    QTest::newRow("a name alone starts it") << QStringList{"-n", kName} << QByteArray("inactive") << QString() << 0
                                            << "start Kassa" << QString();
    QTest::newRow("-s on an active unit") << QStringList{"-s", "-n", kName} << QByteArray("active") << QString() << 252
                                          << QString() << "The service Kassa is already Running";
    // Not "active" alone counts as running: a unit that is reloading is not started again either.
    QTest::newRow("a reloading unit is running") << QStringList{"-s", "-n", kName} << QByteArray("reloading")
                                                 << QString() << 252 << QString() << "is already Running";
    QTest::newRow("start fails") << QStringList{"-s", "-n", kName} << QByteArray("inactive") << "start" << 255
                                 << "start Kassa" << "The service Kassa could not be started.";
    QTest::newRow("-t stops an active unit") << QStringList{"-t", "-n", kName} << QByteArray("active") << QString() << 0
                                             << "stop Kassa" << QString();
    // A unit that is still starting can be stopped, and the action may follow the name.
    QTest::newRow("name first, then -t") << QStringList{"-n", kName, "-t"} << QByteArray("activating") << QString()
                                         << 0 << "stop Kassa" << QString();
    QTest::newRow("stop fails") << QStringList{"-t", "-n", kName} << QByteArray("active") << "stop" << 255 << "stop Kassa"
                                << "The service Kassa could not be stopped.";
    // The state is asked first: with nothing running, the stop is never passed on to systemctl.
    QTest::newRow("-t on an inactive unit") << QStringList{"-t", "-n", kName} << QByteArray("inactive") << QString()
                                            << 252 << QString() << "The service Kassa is not Running";
}

void tst_ServiceKitInstall::startAndStopThroughSystemctl()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, active);
    QFETCH(QString, failing);
    QFETCH(int, code);
    QFETCH(QString, call);
    QFETCH(QString, message);

    QVERIFY(installKassa());
    // Ends with a line feed, as systemctl prints the state on a line of its own.
    sandbox().setAnswer(QStringLiteral("is-active"), kName, active + '\n');
    if (!failing.isEmpty())
        sandbox().failVerb(failing);
    const ServiceTree::Run run = tree().run(args);
    QCOMPARE(run.code, code);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    const QStringList calls = sandbox().systemctlCalls();
    QVERIFY(calls.contains(QStringLiteral("is-active Kassa")));
    // Leaves out questions such as "is-active Kassa" and keeps the calls that change the state.
    // Comparing the whole list shows that the change was asked for once, or not at all.
    const QStringList changes = calls.filter(QRegularExpression(QStringLiteral("^(start|stop) ")));
    QCOMPARE(changes, call.isEmpty() ? QStringList() : QStringList{call});
    if (!call.isEmpty())
        QVERIFY2(run.out.contains(statusLine(call, failing.isEmpty() ? "OK" : "ER")), qPrintable(run.out));
}

VORN_SANDBOX_MAIN(tst_ServiceKitInstall)
#include "tst_servicekitinstall.moc"
