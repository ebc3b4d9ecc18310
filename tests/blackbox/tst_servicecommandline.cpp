/*
 * Starts the service program with options that make it print something and exit, then checks the
 * text and the exit code. Each test starts its own process through ServiceTree and waits for it to
 * end by itself, with no stop signal sent. Version output is compared as a whole, whereas help is
 * recognised by one of its lines and, in a test of its own, by its beginning and end.
 */
#include <QtTest>

#include "servicetree.h"
#include "vornversion.h"

// The service kit's own options, answered before any server starts.
class tst_ServiceCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void answersWithoutStarting_data();
    void answersWithoutStarting();
    void helpNamesTheProgram();
    void nameWarnings_data();
    void nameWarnings();
};

namespace {

const QString kVersionLine = QStringLiteral(VORN_VERSION_BANNER "\n");
// One line of the help text, tabs and padding included, that stands for the whole; changing its
// spacing in the program breaks the help rows.
const QString kHelpMark = QStringLiteral("\t-e(xec)                              : Run as a regular application. Useful for debugging.\n");

} // namespace

void tst_ServiceCommandLine::answersWithoutStarting_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("version");

    QTest::newRow("-v") << QStringList{"-v"} << true;
    QTest::newRow("-V") << QStringList{"-V"} << true;
    QTest::newRow("-h") << QStringList{"-h"} << false;
    QTest::newRow("-H") << QStringList{"-H"} << false;
    // When both options are given the first one decides, so this row expects the version and the
    // next one the help.
    QTest::newRow("first of -v -h") << QStringList{"-v", "-h"} << true;
    QTest::newRow("first of -h -v") << QStringList{"-h", "-v"} << false;
    // -e alone would run the service in the foreground; with -v after it the version is printed
    // and nothing runs.
    QTest::newRow("-v before running") << QStringList{"-e", "-v"} << true;
}

void tst_ServiceCommandLine::answersWithoutStarting()
{
    QFETCH(QStringList, args);
    QFETCH(bool, version);

    ServiceTree tree;
    QVERIFY(tree.isReady());
    QVERIFY(tree.startWithArgs(args));
    QVERIFY(tree.install().waitForExit(15000));
    QCOMPARE(tree.install().exitStatus(), QProcess::NormalExit);
    QCOMPARE(tree.install().exitCode(), 0);
    const QString out = tree.output();
    // The version answer must be the complete output, with nothing before or after it. Help must
    // hold its mark and no version line.
    if (version)
        QCOMPARE(out, kVersionLine);
    else
        QVERIFY2(out.contains(kHelpMark) && !out.contains(kVersionLine), qPrintable(out));
    // This word, Russian for initialisation, must not appear, as a sign that no server was brought
    // up.
    QVERIFY2(!out.contains(QStringLiteral("инициализация")), qPrintable(out));
}

void tst_ServiceCommandLine::helpNamesTheProgram()
{
    ServiceTree tree;
    QVERIFY(tree.isReady());
    const QString program = tree.programPath();
    QVERIFY(tree.startWithArgs({QStringLiteral("-h")}));
    QVERIFY(tree.install().waitForExit(15000));
    const QString out = tree.output();
    // The program's path is filled in at run time, so the help has to show the path it was started
    // by, both in the usage line and in the example below.
    QVERIFY2(out.startsWith(QStringLiteral("\n%1 -[a|e|h|i|n|s|u|v|q]\n").arg(program)), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral(" %1  -t  -n VORN.SRV\n").arg(program)), qPrintable(out));
    QVERIFY2(out.endsWith(QStringLiteral("-----------------------------------------------------------\n")), qPrintable(out));
}

void tst_ServiceCommandLine::nameWarnings_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("warning");

    // 300 characters go well over the limit of 255 that the warning names.
    QTest::newRow("too long") << QString(300, QLatin1Char('s'))
                              << QStringLiteral("QtService: 'name' is longer than 255 characters.");
    QTest::newRow("backslash") << QStringLiteral("a\\b") << QStringLiteral("QtService: 'name' contains backslashes '\\'.");
    // An empty warning means that none may be printed.
    QTest::newRow("plain") << QStringLiteral("Kassa") << QString();
}

void tst_ServiceCommandLine::nameWarnings()
{
    QFETCH(QString, name);
    QFETCH(QString, warning);

    ServiceTree tree;
    QVERIFY(tree.isReady());
    // With -v the process ends on its own, so the name can be checked without a running service.
    QVERIFY(tree.startWithArgs({QStringLiteral("-v"), QStringLiteral("-n"), name}));
    QVERIFY(tree.install().waitForExit(15000));
    QCOMPARE(tree.install().exitCode(), 0);
    const QString out = tree.output();
    // A warning may come before the version line, so only the end is fixed here; for a plain name
    // the comparison below demands the version line alone.
    QVERIFY2(out.endsWith(kVersionLine), qPrintable(out));
    if (warning.isEmpty())
        QCOMPARE(out, kVersionLine);
    else
        QVERIFY2(out.contains(warning), qPrintable(out));
}

QTEST_GUILESS_MAIN(tst_ServiceCommandLine)
#include "tst_servicecommandline.moc"
