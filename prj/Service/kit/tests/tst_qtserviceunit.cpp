/*
 * Checks the texts that QtServiceUnit makes for a service: the systemd unit and the init script.
 * fill() puts values into numbered placeholders, and its rows fix what happens to percent signs
 * that are not placeholders. The unit tests build their text from sampleUnit() and look for whole
 * lines, while the start and the end are checked separately because their position matters.
 */
#include <QtTest>

#include "qtserviceunit.h"

// The unit and init script texts are filled in one pass.
class tst_QtServiceUnit : public QObject
{
    Q_OBJECT
private slots:
    void fill_data();
    void fill();
    void unitLines_data();
    void unitLines();
    void unitEndsWithItsInstallSection();
    void initScriptForwardsToSystemctl();
};

namespace {

QtServiceUnit sampleUnit()
{
    QtServiceUnit unit;
    unit.description = QStringLiteral("Vorn service 'Kassa'");
    unit.name = QStringLiteral("Kassa");
    unit.pidFile = QStringLiteral("/tmp/Vorn-Kassa.pid");
    unit.executable = QStringLiteral("/opt/vorn/bin/VornService");
    // Starts with a blank because it is set directly behind the service name. The %1 is there to
    // show that a value is not taken for a placeholder.
    unit.extraArguments = QStringLiteral(" -cfg %1.xml -p 8081");
    unit.installDir = QStringLiteral("/opt/vorn");
    unit.user = QStringLiteral("svc");
    unit.group = QStringLiteral("kassa");
    return unit;
}

} // namespace

void tst_QtServiceUnit::fill_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("text");

    QTest::newRow("placeholders") << "%0-%1" << QStringList{"a", "b"} << "a-b";
    // %0 becomes the text "%1", which must stay; filling one value after the other would turn it
    // into "x" and give "x/x".
    QTest::newRow("values are not scanned again") << "%0/%1" << QStringList{"%1", "x"} << "%1/x";
    // There is one value, so %5 has none and is left as written, as is the single percent sign at
    // the end.
    QTest::newRow("placeholder without a value") << "%0 %5 %" << QStringList{"a"} << "a %5 %";
    QTest::newRow("percent before a letter") << "50%a" << QStringList{"x"} << "50%a";
}

void tst_QtServiceUnit::fill()
{
    QFETCH(QString, pattern);
    QFETCH(QStringList, values);
    QFETCH(QString, text);

    QCOMPARE(QtServiceUnit::fill(pattern, values), text);
}

void tst_QtServiceUnit::unitLines_data()
{
    QTest::addColumn<QString>("line");

    QTest::newRow("description") << "Description=Vorn service 'Kassa'";
    QTest::newRow("pid file, in a comment") << "# ApplicationPIDFile=/tmp/Vorn-Kassa.pid";
    QTest::newRow("user") << "User=svc";
    QTest::newRow("group") << "Group=kassa";
    // The folder is derived from installDir by adding /logs.
    QTest::newRow("log folder, in a comment") << "# ReadWritePaths=/opt/vorn/logs";
    QTest::newRow("working directory") << "WorkingDirectory=/opt/vorn";
    QTest::newRow("foreground mode") << "Environment=QTSERVICE_RUN=1";
    // The plus sign makes systemd run the command with full privileges despite User=, and -f keeps
    // a file that is not there from failing the start.
    QTest::newRow("stale pid file") << "ExecStartPre=+/bin/rm -f /tmp/Vorn-Kassa.pid";
    // Made of executable, name and extraArguments; the %1 of the arguments arrives unchanged.
    QTest::newRow("start with the name first") << "ExecStart=/opt/vorn/bin/VornService -n Kassa -cfg %1.xml -p 8081";
    QTest::newRow("stop, in a comment") << "#ExecStop=/opt/vorn/bin/VornService -t -n Kassa";
    QTest::newRow("Russian comment") << "# Сетевые настройки";
}

void tst_QtServiceUnit::unitLines()
{
    QFETCH(QString, line);

    // Decoded with the local 8-bit encoding, on which the row with Cyrillic letters depends.
    const QStringList lines = QString::fromLocal8Bit(sampleUnit().text()).split(QLatin1Char('\n'));
    // Compares whole lines, so a setting that is commented out or has more text behind it does not
    // count.
    QVERIFY2(lines.contains(line), qPrintable(lines.join(QLatin1Char('\n'))));
}

void tst_QtServiceUnit::unitEndsWithItsInstallSection()
{
    const QByteArray text = sampleUnit().text();
    QVERIFY(text.startsWith("[Unit]\n"));
    QVERIFY(text.endsWith("\n[Install]\nWantedBy=multi-user.target\n"));
}

void tst_QtServiceUnit::initScriptForwardsToSystemctl()
{
    const QByteArray script = QtServiceUnit::initScript(QStringLiteral("Kassa"));
    // The system looks for the interpreter in the first bytes of a script, so nothing may come
    // before them.
    QVERIFY(script.startsWith("#!/bin/sh\n"));
    QVERIFY(script.contains("\n# Provides:          Kassa\n"));
    QVERIFY(script.contains("\n# Short-Description: Vorn Service \"Kassa\"\n"));
    // The service is taken from the script's own file name: a script called Kassa that is run with
    // "stop" calls "systemctl stop Kassa". Renaming the file changes the service it acts on.
    QVERIFY(script.endsWith("\nsystemctl $1 `basename $0`\n"));
}

QTEST_APPLESS_MAIN(tst_QtServiceUnit)
#include "tst_qtserviceunit.moc"
