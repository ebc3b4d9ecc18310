/*
 * Checks how the command line becomes settings: ports, intervals, words and the limits of the
 * relay. Each test passes a full argument list to parse() and looks at the returned options. Bad
 * values are handled in different ways: a bad port becomes 65535 or leaves an earlier one in
 * place, while a bad interval, UDP port or relay limit keeps its default and is listed in
 * refusals.
 */
#include <QtTest>

#include "vornkepoptions.h"

namespace {

QStringList line(const QStringList& options)
{
    // The program's path leads the list as it does in argv; with nothing after it, parse() reports
    // that no option was given.
    return QStringList{QStringLiteral("/opt/vorn/bin/VornKep_streamer")} + options;
}

} // namespace

class tst_VornKepOptions : public QObject
{
    Q_OBJECT
private slots:
    void readsThePort_data();
    void readsThePort();
    void readsTheInterval_data();
    void readsTheInterval();
    void readsUdpPorts_data();
    void readsUdpPorts();
    void readsWordsAsTheyAreWritten();
    void takesNoValueFromAnOption();
    void boundsTheRelayOwnSettings();
};

void tst_VornKepOptions::readsThePort_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("port");
    QTest::newRow("decimal") << QStringList{"-p", "8080"} << 8080;
    // Decimal is tried first, and hexadecimal only when that fails: 1f90 is 4096 + 3840 + 144 =
    // 8080. Digits alone are therefore read as decimal.
    QTest::newRow("not decimal, so hexadecimal") << QStringList{"-p", "1f90"} << 8080;
    QTest::newRow("0x prefix") << QStringList{"-p", "0x1F90"} << 8080;
    QTest::newRow("capital -P and 0X") << QStringList{"-P", "0X1f90"} << 8080;
    // 70000 - 65536 = 4464; a port that is too large is cut to 16 bits, not rejected.
    QTest::newRow("low 16 bits of 70000") << QStringList{"-p", "70000"} << 4464;
    QTest::newRow("1 is invalid") << QStringList{"-p", "1"} << 65535;
    QTest::newRow("0 is invalid") << QStringList{"-p", "0"} << 65535;
    // The cut comes before the validity check, so 65536 turns into 0 and is invalid like a written
    // 0.
    QTest::newRow("65536 has low bits 0") << QStringList{"-p", "65536"} << 65535;
    QTest::newRow("no number") << QStringList{"-p", "zz"} << 65535;
    // The 65535 that marks a bad value is set only when no port was accepted before.
    QTest::newRow("a bad value keeps an earlier port") << QStringList{"-p", "9000", "-p", "zz"} << 9000;
    // A missing value leaves the port at 0, as if the option were absent; only a value that was
    // read and found bad gives 65535.
    QTest::newRow("last argument") << QStringList{"-nofile", "-p"} << 0;
    QTest::newRow("none") << QStringList{"-nofile"} << 0;
}

void tst_VornKepOptions::readsThePort()
{
    QFETCH(QStringList, options);
    QFETCH(int, port);
    QCOMPARE(int(VornKepOptions::parse(line(options)).port), port);
}

void tst_VornKepOptions::readsTheInterval_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("intervalMs");
    QTest::addColumn<bool>("refused");
    QTest::newRow("100") << "100" << 100 << false;
    QTest::newRow("2") << "2" << 2 << false;
    // 50 is the default, which a refused value leaves in place.
    QTest::newRow("1") << "1" << 50 << true;
    QTest::newRow("not a number") << "fast" << 50 << true;
    QTest::newRow("negative") << "-10" << 50 << true;
    QTest::newRow("70000 keeps its low bits") << "70000" << 4464 << false;
    // Here the lower bound is judged before the cut to 16 bits: 1 is refused, but 65536 passes and
    // yields 0. Code using the interval cannot count on at least 2.
    QTest::newRow("65536 keeps its low bits") << "65536" << 0 << false;
}

void tst_VornKepOptions::readsTheInterval()
{
    QFETCH(QString, value);
    QFETCH(int, intervalMs);
    QFETCH(bool, refused);
    const VornKepOptions options = VornKepOptions::parse(line({"-interval_ms=" + value}));
    QCOMPARE(int(options.intervalMs), intervalMs);
    QCOMPARE(options.refusals.size(), refused ? 1 : 0);
    // A refusal keeps the text as it was given, without the option's name, so that it can be
    // reported.
    if (refused) {
        QCOMPARE(options.refusals.first().option, VornKepOptions::Refusal::Interval);
        QCOMPARE(options.refusals.first().text, value);
    }
}

void tst_VornKepOptions::readsUdpPorts_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("udp1");
    QTest::addColumn<int>("udp2");
    QTest::addColumn<int>("refusals");
    QTest::newRow("both") << QStringList{"-udp1=7001", "-udp2=7002"} << 7001 << 7002 << 0;
    QTest::newRow("first alone") << QStringList{"-udp1=7001"} << 7001 << 0 << 0;
    // A refused port stays 0 and does not affect the other one.
    QTest::newRow("0 is refused") << QStringList{"-udp1=0", "-udp2=7002"} << 0 << 7002 << 1;
    QTest::newRow("65535 is refused") << QStringList{"-udp1=7001", "-udp2=65535"} << 7001 << 0 << 1;
}

void tst_VornKepOptions::readsUdpPorts()
{
    QFETCH(QStringList, options);
    QFETCH(int, udp1);
    QFETCH(int, udp2);
    QFETCH(int, refusals);
    const VornKepOptions parsed = VornKepOptions::parse(line(options));
    QCOMPARE(int(parsed.udp1), udp1);
    QCOMPARE(int(parsed.udp2), udp2);
    QCOMPARE(parsed.refusals.size(), refusals);
}

void tst_VornKepOptions::readsWordsAsTheyAreWritten()
{
    // Capitals are accepted in -NOFILE, -LT and -Ld, and of the two address options the later one
    // decides the result.
    const VornKepOptions options = VornKepOptions::parse(
        line({"-NOFILE", "-ADDR=10.0.0.9", "-addr=127.0.0.2", "-file=/tmp/rec.kep", "-LT", "4", "-Ld", "../x"}));
    QVERIFY(options.given);
    QVERIFY(options.noFile);
    QCOMPARE(options.address, QStringLiteral("127.0.0.2"));
    QCOMPARE(options.file, QStringLiteral("/tmp/rec.kep"));
    QVERIFY(options.thresholdGiven);
    QCOMPARE(options.threshold, 4);
    QCOMPARE(options.logDir, QStringLiteral("../x"));
    QVERIFY(!VornKepOptions::parse(line({})).given);
}

void tst_VornKepOptions::takesNoValueFromAnOption()
{
    // A word that starts with a dash is not taken as the port, so -cfg is still read as an option
    // with its own value.
    const VornKepOptions options = VornKepOptions::parse(line({"-p", "-cfg", "relay.ini"}));
    QCOMPARE(int(options.port), 0);
    QVERIFY(options.cfgGiven);
    QCOMPARE(options.cfg, QStringLiteral("relay.ini"));
    // A threshold that is no number still counts as given, with the value 0, and the options after
    // it are read as usual.
    const VornKepOptions threshold = VornKepOptions::parse(line({"-lt", "many", "-tc", "UTF-8"}));
    QVERIFY(threshold.thresholdGiven);
    QCOMPARE(threshold.threshold, 0);
    QCOMPARE(threshold.codec, QStringLiteral("UTF-8"));
}

void tst_VornKepOptions::boundsTheRelayOwnSettings()
{
    const VornKepOptions defaults = VornKepOptions::parse(line({"-nofile"}));
    QCOMPARE(defaults.wsAddress, QStringLiteral("127.0.0.1"));
    QCOMPARE(defaults.snapshotLimit, 100);
    QCOMPARE(defaults.snapshotFiles, 30);
    QCOMPARE(defaults.snapshotMiB, 256);
    const VornKepOptions widened =
        VornKepOptions::parse(line({"-wsaddr=0.0.0.0", "-snapshots=5", "-snapfiles=600", "-snapmib=4096"}));
    QCOMPARE(widened.wsAddress, QStringLiteral("0.0.0.0"));
    QCOMPARE(widened.snapshotLimit, 5);
    QCOMPARE(widened.snapshotFiles, 600);
    QCOMPARE(widened.snapshotMiB, 4096);
    // Each value fails on its own: a word that is no address, a zero, a negative number, and
    // 1048577, which is one more than 1024 * 1024. All four defaults must survive, with one
    // refusal for each.
    const VornKepOptions refused = VornKepOptions::parse(
        line({"-wsaddr=everywhere", "-snapshots=0", "-snapfiles=-1", "-snapmib=1048577"}));
    QCOMPARE(refused.wsAddress, QStringLiteral("127.0.0.1"));
    QCOMPARE(refused.snapshotLimit, 100);
    QCOMPARE(refused.snapshotFiles, 30);
    QCOMPARE(refused.snapshotMiB, 256);
    QCOMPARE(refused.refusals.size(), 4);
}

QTEST_GUILESS_MAIN(tst_VornKepOptions)
#include "tst_vornkepoptions.moc"
