/*
 * Checks the command line reader at two levels: portValue turns the text of one port into a
 * number, and parse goes through a whole argument list and returns a struct. Lists begin with the
 * program's name, as argv does. The tests share no state, each row being parsed afresh, and
 * several rows pin what happens to an option whose value is missing or looks like another option.
 */
#include <QtTest>

#include "vorncommandline.h"

class tst_VornCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void portValue_data();
    void portValue();
    void ports_data();
    void ports();
    void scan_data();
    void scan();
    void threshold_data();
    void threshold();
    void logSize_data();
    void logSize();
    void cmdTakesAnyValue();
};

// The column "previous" is the port known before the text is read. It matters only for text that
// is no number; elsewhere it is 0. The result 65535 stands for an automatic port.
void tst_VornCommandLine::portValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("previous");
    QTest::addColumn<int>("port");
    QTest::newRow("decimal") << "8080" << 0 << 8080;
    QTest::newRow("zero is automatic") << "0" << 0 << 65535;
    QTest::newRow("one is automatic") << "1" << 0 << 65535;
    QTest::newRow("two is a port") << "2" << 0 << 2;
    // Text that fails as decimal is read as hexadecimal: 0x1f90 is 4096 + 3840 + 144 = 8080.
    QTest::newRow("hex without prefix") << "1f90" << 0 << 8080;
    QTest::newRow("hex prefix") << "0x1F90" << 0 << 8080;
    QTest::newRow("hex prefix capital") << "0X1f90" << 0 << 8080;
    // Only the low 16 bits count: 70000 - 65536 = 4464. In the next row they are 0, which again
    // means automatic.
    QTest::newRow("low 16 bits") << "70000" << 0 << 4464;
    QTest::newRow("low bits zero") << "65536" << 0 << 65535;
    QTest::newRow("no number") << "xyz" << 0 << 65535;
    // Letters alone can be a number: 0xabc is 2560 + 176 + 12 = 2748. "xyz" has no hexadecimal
    // digit and therefore counts as no number.
    QTest::newRow("hex digits only") << "abc" << 0 << 2748;
    // An unreadable text does not replace a port that is already set; with previous at 0 it gives
    // the automatic one.
    QTest::newRow("no number keeps port") << "xyz" << 8081 << 8081;
    QTest::newRow("bare prefix") << "0x" << 0 << 65535;
}

void tst_VornCommandLine::portValue()
{
    QFETCH(QString, text);
    QFETCH(int, previous);
    QFETCH(int, port);
    QCOMPARE(int(VornCommandLine::portValue(text, quint16(previous))), port);
}

void tst_VornCommandLine::ports_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("http");
    QTest::addColumn<int>("https");
    QTest::newRow("both") << QStringList{"prog", "-p", "8081", "-ps", "8443"} << 8081 << 8443;
    QTest::newRow("capital option") << QStringList{"prog", "-P", "8080"} << 8080 << 0;
    // Option names ignore case, and 0x20FB is 8192 + 240 + 11 = 8443.
    QTest::newRow("mixed case") << QStringList{"prog", "-Ps", "0x20FB"} << 0 << 8443;
    QTest::newRow("automatic") << QStringList{"prog", "-p", "1"} << 65535 << 0;
    // "-p" gets no value here, so the HTTP port stays 0 instead of becoming automatic, and "-ps"
    // is still read as an option with its own value.
    QTest::newRow("value with dash is an option") << QStringList{"prog", "-p", "-ps", "9000"} << 0 << 9000;
    QTest::newRow("option in last place") << QStringList{"prog", "-x", "-p"} << 0 << 0;
    QTest::newRow("only two arguments") << QStringList{"prog", "-p"} << 0 << 0;
}

void tst_VornCommandLine::ports()
{
    QFETCH(QStringList, args);
    QFETCH(int, http);
    QFETCH(int, https);
    const VornCommandLine line = VornCommandLine::parse(args);
    QCOMPARE(int(line.httpPort), http);
    QCOMPARE(int(line.httpsPort), https);
}

void tst_VornCommandLine::scan_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("cfgGiven");
    QTest::addColumn<QString>("cfgFile");
    QTest::addColumn<QString>("logDir");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<int>("http");
    QTest::newRow("cfg") << QStringList{"prog", "-cfg", "my.xml"} << true << "my.xml" << "" << "" << 0;
    // The C++ literal holds single backslashes; the parser returns them as forward slashes.
    QTest::newRow("cfg capitals, backslashes")
        << QStringList{"prog", "-CFG", "..\\etc\\a.xml"} << true << "../etc/a.xml" << "" << "" << 0;
    // The option does not swallow "-p", so the port after it is still found.
    QTest::newRow("cfg followed by an option")
        << QStringList{"prog", "-cfg", "-p", "8081"} << false << "" << "" << "" << 8081;
    QTest::newRow("unknown arguments skipped")
        << QStringList{"prog", "-e", "x", "-ld", "/tmp/l"} << false << "" << "/tmp/l" << "" << 0;
    QTest::newRow("terminal codec") << QStringList{"prog", "-tc", "KOI8-R"} << false << "" << "" << "KOI8-R" << 0;
}

void tst_VornCommandLine::scan()
{
    QFETCH(QStringList, args);
    const VornCommandLine line = VornCommandLine::parse(args);
    QTEST(line.cfgGiven, "cfgGiven");
    QTEST(line.cfgFile, "cfgFile");
    QTEST(line.logDir, "logDir");
    QTEST(line.termCodec, "codec");
    QTEST(int(line.httpPort), "http");
}

void tst_VornCommandLine::threshold_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("threshold");
    QTest::addColumn<bool>("given");
    QTest::newRow("number") << "7" << 7 << true;
    QTest::newRow("word") << "much" << 0 << false;
}

// Tells two flags apart: the option was seen in both rows, but a threshold counts as given only if
// its value is a number.
void tst_VornCommandLine::threshold()
{
    QFETCH(QString, value);
    const VornCommandLine line = VornCommandLine::parse({"prog", "-lt", value});
    QVERIFY(line.thresholdSeen);
    QTEST(line.threshold, "threshold");
    QTEST(line.thresholdGiven, "given");
}

// The value is in units of 1048576 bytes and may be a fraction: 0.5 gives 524288. The upper limit
// 64 is itself allowed, 0 is not, and a refused value leaves the byte count at 0.
void tst_VornCommandLine::logSize_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("given");
    QTest::addColumn<double>("bytes");
    QTest::newRow("64") << "64" << true << 64.0 * 1048576;
    QTest::newRow("fraction") << "0.5" << true << 524288.0;
    QTest::newRow("zero") << "0" << false << 0.0;
    QTest::newRow("65") << "65" << false << 0.0;
    QTest::newRow("word") << "big" << false << 0.0;
}

void tst_VornCommandLine::logSize()
{
    QFETCH(QString, value);
    const VornCommandLine line = VornCommandLine::parse({"prog", "-ls", value});
    QTEST(line.sizeGiven, "given");
    QTEST(line.sizeBytes, "bytes");
}

// "-cmd" is the exception to the dash rule: it takes the next argument whatever it looks like. The
// "-ps 1" behind it is not read, or the HTTPS port would be 65535 and not 0.
void tst_VornCommandLine::cmdTakesAnyValue()
{
    const VornCommandLine line = VornCommandLine::parse({"prog", "-p", "8080", "-cmd", "-x:halt", "-ps", "1"});
    QVERIFY(line.cmdGiven);
    QCOMPARE(line.cmdValue, QStringLiteral("-x:halt"));
    QCOMPARE(int(line.httpPort), 8080);
    QCOMPARE(int(line.httpsPort), 0);
    QVERIFY(!VornCommandLine::parse({"prog", "-cmd"}).cmdGiven);
}

QTEST_GUILESS_MAIN(tst_VornCommandLine)
#include "tst_vorncommandline.moc"
