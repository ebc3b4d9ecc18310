/*
 * Runs the installed program with its service options in a sandbox and checks exit code, output
 * and side effects. A test plants services in the registry file with registerService and, for the
 * listings, scripts the answers of systemctl. Then tree().run starts the program, and the test
 * compares the printed text, the names registeredNames reads back or the recorded systemctl calls.
 * The preparation must come before the run.
 */
#include <QtTest>

#include "servicekittest.h"

// The listings, uninstalling every service of a program, the installation
// folder and the names the kit refuses, in the sandbox.
class tst_ServiceKitQuery : public ServiceKitTest
{
    Q_OBJECT
private slots:
    void listings_data();
    void listings();
    void handWrittenNamesAreNotPassedOn();
    void uninstallAllTakesThisProgramsOnly();
    void printsTheInstallationFolder();
    void refusesUnsafeNames_data();
    void refusesUnsafeNames();

private:
    void registerService(const QString& name, const QString& path, const QString& args);
};

namespace {

const QString kRegistry = QStringLiteral("/etc/VornService.conf");
const QString kTitle = QStringLiteral("ServiceName\tState\tDescription      \tCommand\n");

// Gives the names that still have a key under services/, so an entry disappears once its path and
// args are both gone. A missing file gives an empty list.
QStringList registeredNames()
{
    QSettings registry(kRegistry, QSettings::IniFormat);
    registry.beginGroup(QStringLiteral("services"));
    return registry.childGroups();
}

} // namespace

// Writes past the program's own name check, so a test can plant a name that -n would refuse. The
// local QSettings writes its changes out when destroyed, so the file is complete before the
// program runs.
void tst_ServiceKitQuery::registerService(const QString& name, const QString& path, const QString& args)
{
    QSettings registry(kRegistry, QSettings::IniFormat);
    registry.setValue(QStringLiteral("services/%1/path").arg(name), path);
    registry.setValue(QStringLiteral("services/%1/args").arg(name), args);
}

void tst_ServiceKitQuery::listings_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<bool>("systemd");
    // @ stands for the program's path; "other" for another installation's.
    QTest::addColumn<QString>("listing");

    // The third column is 17 characters wide, as in "disabled|inactive", so shorter states are
    // padded. The blank after the path stays even when there are no arguments.
    const QString alpha = QStringLiteral("Alpha\t0\tdisabled|inactive\t'@ '\n");
    const QString kassa = QStringLiteral("Kassa\t4\tenabled |active  \t'@ -p 8081'\n");
    const QString other = QStringLiteral("Other\t1\tenabled |failed  \t'/srv/other/bin/VornService -lt 3'\n");
    QTest::newRow("-q") << "-q" << true << alpha + kassa;
    // Under the title, names are padded to the 11 characters of "ServiceName": six blanks after
    // "Alpha".
    QTest::newRow("-Q") << "-Q" << true
                        << kTitle + QStringLiteral("Alpha      \t0\tdisabled|inactive\t'@ '\n"
                                                   "Kassa      \t4\tenabled |active  \t'@ -p 8081'\n");
    QTest::newRow("-qa") << "-qa" << true << alpha + kassa + other;
    QTest::newRow("-Qa") << "-Qa" << true
                         << kTitle + QStringLiteral("Alpha      \t0\tdisabled|inactive\t'@ '\n"
                                                    "Kassa      \t4\tenabled |active  \t'@ -p 8081'\n");
    // Kassa drops from state 4 to 0 although listings() sets the same answers: without systemd
    // they must not count.
    QTest::newRow("-q without systemd") << "-q" << false
                                        << QStringLiteral("Alpha\t0\tUNKNOWN          \t'@ '\n"
                                                          "Kassa\t0\tUNKNOWN          \t'@ -p 8081'\n");
}

void tst_ServiceKitQuery::listings()
{
    QFETCH(QString, option);
    QFETCH(bool, systemd);
    QFETCH(QString, listing);

    sandbox().setSystemd(systemd);
    registerService(QStringLiteral("Kassa"), tree().programPath(), QStringLiteral("-p 8081"));
    registerService(QStringLiteral("Alpha"), tree().programPath(), QString());
    registerService(QStringLiteral("Other"), QStringLiteral("/srv/other/bin/VornService"), QStringLiteral("-lt 3"));
    // A different executable name, so no row expects it, not even -qa.
    registerService(QStringLiteral("Relay"), QStringLiteral("/srv/relay/bin/VornRelay"), QString());
    sandbox().setAnswer(QStringLiteral("is-enabled"), QStringLiteral("Kassa"), "enabled\n");
    sandbox().setAnswer(QStringLiteral("is-active"), QStringLiteral("Kassa"), "active\n");
    sandbox().setAnswer(QStringLiteral("is-failed"), QStringLiteral("Kassa"), "active\n");
    sandbox().setAnswer(QStringLiteral("is-enabled"), QStringLiteral("Other"), "enabled\n");
    sandbox().setAnswer(QStringLiteral("is-active"), QStringLiteral("Other"), "");

    const ServiceTree::Run run = tree().run({option});
    QCOMPARE(run.code, 0);
    QCOMPARE(run.out, QString(listing).replace(QLatin1Char('@'), tree().programPath()));
}

// A name edited into the registry by hand is listed but not handed to
// systemctl.
void tst_ServiceKitQuery::handWrittenNamesAreNotPassedOn()
{
    registerService(QStringLiteral("Bad Name"), tree().programPath(), QString());
    registerService(QStringLiteral("--all"), tree().programPath(), QString());
    const ServiceTree::Run run = tree().run({"-q"});
    QCOMPARE(run.code, 0);
    // Names are padded to the longest, here the 8 characters of "Bad Name". One arg() call fills
    // both lines, as it replaces every %1.
    QCOMPARE(run.out, QStringLiteral("--all   \t0\tUNKNOWN          \t'%1 '\n"
                                     "Bad Name\t0\tUNKNOWN          \t'%1 '\n")
                          .arg(tree().programPath()));
    // The version query names no service. A further call would mean a name got through, and
    // systemctl would read "--all" as an option.
    QCOMPARE(sandbox().systemctlCalls(), QStringList{"--version"});
}

void tst_ServiceKitQuery::uninstallAllTakesThisProgramsOnly()
{
    sandbox().setSystemd(false);
    registerService(QStringLiteral("Kassa"), tree().programPath(), QString());
    registerService(QStringLiteral("Alpha"), tree().programPath(), QString());
    // Same file name, different folder: matching on the executable's name alone would remove this
    // entry too.
    registerService(QStringLiteral("Other"), QStringLiteral("/srv/other/bin/VornService"), QString());
    const ServiceTree::Run run = tree().run({"-u", "-all"});
    QCOMPARE(run.code, 0);
    QCOMPARE(registeredNames(), QStringList{"Other"});
}

void tst_ServiceKitQuery::printsTheInstallationFolder()
{
    const ServiceTree::Run run = tree().run({"-d"});
    QCOMPARE(run.code, 0);
    QCOMPARE(run.out, tree().install().root() + QLatin1Char('\n'));
}

void tst_ServiceKitQuery::refusesUnsafeNames_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("name");

    // QProcess uses no shell, so blanks, line feeds and quotes reach the program as written. The
    // last row gives a name without an action.
    QTest::newRow("install with a slash") << QStringList{"-i", "-n", "a/b"} << "a/b";
    QTest::newRow("install upwards") << QStringList{"-i", "-n", "../../etc/x"} << "../../etc/x";
    QTest::newRow("uninstall with a blank") << QStringList{"-u", "-n", "a b"} << "a b";
    QTest::newRow("start with a line feed") << QStringList{"-s", "-n", "a\nb"} << "a\nb";
    QTest::newRow("stop an option") << QStringList{"-t", "-n", "--force"} << "--force";
    QTest::newRow("pause with a semicolon") << QStringList{"-p", "-n", "a;b"} << "a;b";
    QTest::newRow("command with a specifier") << QStringList{"-c", "1", "-n", "a%h"} << "a%h";
    QTest::newRow("named start with a quote") << QStringList{"-n", "a'b"} << "a'b";
}

void tst_ServiceKitQuery::refusesUnsafeNames()
{
    QFETCH(QStringList, args);
    QFETCH(QString, name);

    const ServiceTree::Run run = tree().run(args);
    // Run::code is -1 after a crash, so 255 shows that the program ended by itself.
    QCOMPARE(run.code, 255);
    QCOMPARE(run.err, QStringLiteral("The service name '%1' is not allowed: use letters, digits, '.', '_' and '-', "
                                     "not '-' first\n")
                          .arg(name));
    // The refusal must come before any side effect, even the version query. These checks need a
    // sandbox that starts without a registry and with both folders empty; isEmpty() also holds for
    // a missing folder.
    QVERIFY(!QFileInfo::exists(kRegistry));
    QVERIFY(QDir(QStringLiteral("/usr/lib/systemd/system")).isEmpty());
    QVERIFY(QDir(QStringLiteral("/etc/init.d")).isEmpty());
    QCOMPARE(sandbox().systemctlCalls(), QStringList());
}

VORN_SANDBOX_MAIN(tst_ServiceKitQuery)
#include "tst_servicekitquery.moc"
