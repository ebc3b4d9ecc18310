/*
 * Feeds whole argument lists, program name first, to the option parser and compares each resulting
 * field with the row's columns. The rows fix the rules for repeated options, values that are no
 * numbers, unknown options and missing values.
 */
#include <QtTest>

#include "vornuioptions.h"

// The loader's command line: what is read, what counts when an option
// repeats, what is passed over.
class tst_VornUiOptions : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
};

void tst_VornUiOptions::parse_data()
{
    // The column names are used again as strings in parse(), so both places have to change
    // together.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("server");
    QTest::addColumn<uint>("flags");
    QTest::addColumn<int>("watchdog");
    QTest::addColumn<bool>("complete");

    QTest::newRow("form and server") << QStringList {"VornUi", "-ui", "f", "-p", "s"} << "f" << "s" << 0u << 0 << true;
    // "-ms" is not an option the parser reads: the watchdog stays 0 although 10000 follows it.
    QTest::newRow("driver's list") << QStringList {"VornUi", "-ui", "f.ui", "-p", "ui_msr_1A2B_pipe", "-ws", "262155",
                                                   "-ms", "10000"}
                                   << "f.ui" << "ui_msr_1A2B_pipe" << 262155u << 0 << true;
    QTest::newRow("later form wins") << QStringList {"VornUi", "-ui", "a", "-ui", "b", "-p", "s"} << "b" << "s" << 0u
                                     << 0 << true;
    // Flags follow another rule than the form: a 0 does not count as set, so the 3 after it is
    // taken.
    QTest::newRow("zero flags then three") << QStringList {"VornUi", "-ws", "0", "-ws", "3", "-ui", "f", "-p", "s"}
                                           << "f" << "s" << 3u << 0 << true;
    // Once the flags are 3, the later 5 changes nothing.
    QTest::newRow("first non-zero flags") << QStringList {"VornUi", "-ws", "3", "-ws", "5", "-ui", "f", "-p", "s"}
                                          << "f" << "s" << 3u << 0 << true;
    // Text that is no number counts as 0 and does not make the options incomplete.
    QTest::newRow("no number") << QStringList {"VornUi", "-ws", "x", "-sec", "y", "-ui", "f", "-p", "s"} << "f" << "s"
                               << 0u << 0 << true;
    // The number is expected unchanged in the watchdog field: 600 stays 600.
    QTest::newRow("watchdog") << QStringList {"VornUi", "-ui", "f", "-p", "s", "-sec", "600"} << "f" << "s" << 0u << 600
                              << true;
    // An option at the end of the list has no value to take and is passed over; what was read
    // before it stands.
    QTest::newRow("last entry without value") << QStringList {"VornUi", "-ui", "f", "-p", "s", "-sec"} << "f" << "s"
                                              << 0u << 0 << true;
    // The form is kept, but without a server name the options are not complete.
    QTest::newRow("server missing") << QStringList {"VornUi", "-ui", "f", "-p"} << "f" << "" << 0u << 0 << false;
    QTest::newRow("one argument") << QStringList {"VornUi", "-ui"} << "" << "" << 0u << 0 << false;
}

void tst_VornUiOptions::parse()
{
    QFETCH(QStringList, arguments);
    const VornUiOptions options = VornUiOptions::parse(arguments);
    // QTEST fetches the expected value from the named column itself, so only the arguments need a
    // QFETCH.
    QTEST(options.formFile, "form");
    QTEST(options.serverName, "server");
    QTEST(options.windowFlags, "flags");
    QTEST(options.watchdogMs, "watchdog");
    QTEST(options.complete(), "complete");
}

QTEST_APPLESS_MAIN(tst_VornUiOptions)
#include "tst_vornuioptions.moc"
