/*
 * Runs the relay as a program and checks its options, its start-up messages, its single-instance
 * lock, its pid file and log, and its exit on signals. Each test makes its own RelayTree and first
 * waits for a line of output that marks how far the start has come, either the listening line or
 * the end of the initialisation. Only then does it look at the rest of the output or act on the
 * process. The tests need no device, so nothing listens on the device address.
 */
#include <QtTest>

#include <csignal>

#include "relaytree.h"

namespace {

// The port is filled in with arg(), both for plain searches and as part of a pattern.
const QString listening = QStringLiteral("listen ws port %1");

} // namespace

class tst_RelayCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void listensOnThePortGiven_data();
    void listensOnThePortGiven();
    void tracesRefusedValues_data();
    void tracesRefusedValues();
    void reportsAtStartUp_data();
    void reportsAtStartUp();
    void writesThePidFileWithoutFollowingALink();
    void refusesASecondInstance();
    void startsAgainAfterItWasEnded_data();
    void startsAgainAfterItWasEnded();
    void endsOnSignals_data();
    void endsOnSignals();
    void logsBesideTheInstallation();
};

void tst_RelayCommandLine::init()
{
    // Qt Test calls this before every test and every data row, so each is reported as skipped with
    // the reason.
    if (!RelayTree::unavailable().isEmpty())
        QSKIP(qPrintable(RelayTree::unavailable()));
}

void tst_RelayCommandLine::listensOnThePortGiven_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("port");
    // Not a decimal number, so it is taken as hexadecimal: 0x1F90 is 8080, with or without the
    // prefix.
    QTest::newRow("1f90") << QStringList{"-p", "1f90"} << 8080;
    QTest::newRow("0x1F90") << QStringList{"-p", "0x1F90"} << 8080;
    // Read as decimal and cut to 16 bits: 70000 - 65536 = 4464.
    QTest::newRow("70000") << QStringList{"-p", "70000"} << 4464;
    // Cut to 16 bits this is 0, and the relay then uses its default port, as it does without the
    // option.
    QTest::newRow("65536") << QStringList{"-p", "65536"} << 3005;
    QTest::newRow("the program name alone") << QStringList() << 3005;
}

void tst_RelayCommandLine::listensOnThePortGiven()
{
    QFETCH(QStringList, options);
    QFETCH(int, port);
    RelayTree tree;
    // Uses start() because startForDevice() would add a "-p" of its own in front of the one under
    // test.
    QVERIFY(tree.start(options));
    // The white space after the number keeps a longer port from matching, as 80801 would for 8080.
    QVERIFY2(tree.waitForOutput(QRegularExpression(listening.arg(port) + QStringLiteral("\\s"))),
             qPrintable(tree.output()));
}

void tst_RelayCommandLine::tracesRefusedValues_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("refused");
    QTest::addColumn<QString>("fallback");
    // The refusal quotes the text as given and then a number, which is 0 for text that is not one.
    // The last column is the value the relay goes on with.
    QTest::newRow("interval 1") << "-interval_ms=1" << "err arg interval_ms:  \"1\" ( 1 )"
                                << "arg interval_ms default:  50  ms";
    QTest::newRow("interval not a number") << "-interval_ms=soon" << "err arg interval_ms:  \"soon\" ( 0 )"
                                           << "arg interval_ms default:  50  ms";
    QTest::newRow("udp1 0") << "-udp1=0" << "err arg udp1:  \"0\" ( 0 )" << "arg udp port 1 default: 0";
    // The number shown is 0 here although the text is a valid decimal, because 65535 is refused as
    // a port for this option.
    QTest::newRow("udp2 too high") << "-udp2=65535" << "err arg udp2:  \"65535\" ( 0 )"
                                   << "arg udp port 2 default: disable";
    QTest::newRow("WebSocket address") << "-wsaddr=anywhere" << "err arg wsaddr:  \"anywhere\""
                                       << "arg wsaddr default:  \"127.0.0.1\"";
}

void tst_RelayCommandLine::tracesRefusedValues()
{
    QFETCH(QString, option);
    QFETCH(QString, refused);
    QFETCH(QString, fallback);
    RelayTree tree;
    QVERIFY(tree.startForDevice({option}));
    // Listening shows that a refused value does not keep the relay from starting. It also means
    // that the option messages checked below are already out.
    QVERIFY2(tree.waitForOutput(listening.arg(RelayTree::port)), qPrintable(tree.output()));
    QVERIFY2(tree.output().contains(refused), qPrintable(tree.output()));
    QVERIFY(tree.output().contains(fallback));
}

void tst_RelayCommandLine::reportsAtStartUp_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("supportLines");
    QTest::addColumn<QString>("thresholdLine");
    QTest::addColumn<QString>("intervalLine");
    // An empty interval line means that the relay must not report an interval at all, which is so
    // unless the option is given.
    QTest::newRow("defaults") << QStringList() << 0 << "установлен порог логирования: 2" << "";
    QTest::newRow("interval 100") << QStringList{"-interval_ms=100"} << 0 << "установлен порог логирования: 2"
                                  << "установлен интервал отправки: 100 ms";
    // The support lines appear only with the raised threshold: 16 of them at 4, none at 2.
    QTest::newRow("threshold 4") << QStringList{"-lt", "4"} << 16 << "установлен порог логирования: 4" << "";
}

void tst_RelayCommandLine::reportsAtStartUp()
{
    QFETCH(QStringList, options);
    QFETCH(int, supportLines);
    QFETCH(QString, thresholdLine);
    QFETCH(QString, intervalLine);
    RelayTree tree;
    QVERIFY(tree.startForDevice(options));
    QVERIFY2(tree.waitForOutput(QStringLiteral("инициализация завершена")), qPrintable(tree.output()));
    const QString output = tree.output();
    QVERIFY(output.contains(QStringLiteral("VornKep_streamer | Версия ПО: Vorn v.2.9.1.1112 (сборка от ")));
    QVERIFY(output.contains(QStringLiteral(" | Revision SVN 1112 | Powered by Qt5158-gcc1220.x86_64")));
    QVERIFY(output.contains(thresholdLine));
    // Checks both directions: the message is there when the row expects one and missing when it
    // does not.
    QCOMPARE(output.contains(QStringLiteral("установлен интервал отправки")), !intervalLine.isEmpty());
    if (!intervalLine.isEmpty())
        QVERIFY(output.contains(intervalLine));
    QCOMPARE(output.count(QStringLiteral("Поддержка ")), supportLines);
}

// A link planted under the pid file's name is replaced, not written through.
void tst_RelayCommandLine::writesThePidFileWithoutFollowingALink()
{
    RelayTree tree;
    const QString victim = tree.install().path(QStringLiteral("data/victim"));
    QVERIFY(tree.install().writeFile(QStringLiteral("data/victim"), "untouched"));
    // The name carries the port, so it has to match the one startForDevice() passes.
    const QString pidFile = tree.tempFile(QStringLiteral("VornKep_streamer-3005.pid"));
    // Planted before the start, so that the relay finds the link when it comes to write its pid
    // file.
    QVERIFY(QFile::link(victim, pidFile));
    QVERIFY(tree.startForDevice());
    QVERIFY2(tree.waitForOutput(QStringLiteral("инициализация завершена")), qPrintable(tree.output()));
    // Checked before the content, because reading through a remaining link would show the victim's
    // text instead.
    QTRY_VERIFY(!QFileInfo(pidFile).isSymLink());
    // The file holds the bare process number, without a line end.
    QCOMPARE(tree.install().readFile(QStringLiteral("temp/VornKep_streamer-3005.pid")),
             QByteArray::number(tree.install().process().processId()));
    // Had the relay written through the link, its process number would stand here.
    QCOMPARE(tree.install().readFile(QStringLiteral("data/victim")), QByteArray("untouched"));
}

void tst_RelayCommandLine::refusesASecondInstance()
{
    RelayTree first;
    QVERIFY(first.startForDevice());
    // The second one is started only once the first is known to be listening; otherwise either of
    // them could be the one refused.
    QVERIFY(first.waitForOutput(listening.arg(RelayTree::port)));
    RelayTree second;
    QVERIFY(second.startForDevice());
    QVERIFY(second.waitForExit());
    QVERIFY2(second.output().contains(QStringLiteral("Экземпляр приложания уже загружен. Множественный запуск")),
             qPrintable(second.output()));
    // The second instance ends by itself with code 1; a crash would be reported with another exit
    // status.
    QCOMPARE(second.install().exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.install().exitCode(), 1);
    // It has to give up before it opens its WebSocket port.
    QVERIFY(!second.output().contains(QStringLiteral("listen ws port")));
}

void tst_RelayCommandLine::startsAgainAfterItWasEnded_data()
{
    QTest::addColumn<int>("signalNumber");
    // The cast matches the column's type, which Qt Test checks when the row is filled.
    QTest::newRow("SIGTERM") << int(SIGTERM);
    // SIGKILL cannot be handled, so the relay gets no chance to clean up and the lock has to
    // vanish with the process.
    QTest::newRow("SIGKILL") << int(SIGKILL);
}

// However the relay ended, its lock went with it.
void tst_RelayCommandLine::startsAgainAfterItWasEnded()
{
    QFETCH(int, signalNumber);
    RelayTree first;
    QVERIFY(first.startForDevice());
    QVERIFY(first.waitForOutput(listening.arg(RelayTree::port)));
    // The first relay has to be gone before the next one starts, or the next would be refused
    // rightly.
    QVERIFY(first.stop(signalNumber));
    RelayTree next;
    QVERIFY(next.startForDevice());
    QVERIFY2(next.waitForOutput(listening.arg(RelayTree::port)), qPrintable(next.output()));
    QVERIFY(!next.output().contains(QStringLiteral("Множественный запуск")));
}

void tst_RelayCommandLine::endsOnSignals_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("exitCode");
    // An interrupt counts as a regular end with code 0; the other two signals give their own
    // number, 15 and 6.
    QTest::newRow("SIGINT") << int(SIGINT) << "SIGINT interrupt" << 0;
    QTest::newRow("SIGTERM") << int(SIGTERM) << "SIGTERM 'Software termination signal from kill'" << 15;
    QTest::newRow("SIGABRT sent by kill") << int(SIGABRT)
                                          << "SIGABRT 'abnormal termination triggered by abort call'" << 6;
}

void tst_RelayCommandLine::endsOnSignals()
{
    QFETCH(int, signalNumber);
    QFETCH(QString, text);
    QFETCH(int, exitCode);
    RelayTree tree;
    QVERIFY(tree.startForDevice());
    // Waits for the end of the initialisation, so that the signal meets a relay that is fully up.
    QVERIFY2(tree.waitForOutput(QStringLiteral("инициализация завершена")), qPrintable(tree.output()));
    ::kill(pid_t(tree.install().process().processId()), signalNumber);
    QVERIFY(tree.waitForExit());
    // A process killed by the signal itself would count as crashed. The normal exit shows that the
    // relay caught the signal and ended on its own, SIGABRT included.
    QCOMPARE(tree.install().exitStatus(), QProcess::NormalExit);
    QCOMPARE(tree.install().exitCode(), exitCode);
    QVERIFY2(tree.output().contains(QStringLiteral("handle the signal '%1' - stop programm").arg(text)),
             qPrintable(tree.output()));
    QVERIFY(tree.output().contains(QStringLiteral("приступил к останову приложения")));
}

void tst_RelayCommandLine::logsBesideTheInstallation()
{
    RelayTree tree;
    QVERIFY(tree.startForDevice());
    QVERIFY(tree.waitForOutput(QStringLiteral("инициализация завершена")));
    // The relay's messages must reach a file in the tree's logs directory as well as its output.
    const QStringList logs = QDir(tree.install().path(QStringLiteral("logs"))).entryList(QDir::Files);
    // The tree is fresh, so one run leaves exactly one file, and first() below relies on that.
    QCOMPARE(logs.size(), 1);
    QVERIFY(tree.install().readFile(QStringLiteral("logs/") + logs.first()).contains("инициализация завершена"));
}

VORN_RELAY_MAIN(tst_RelayCommandLine)
#include "tst_relaycommandline.moc"
