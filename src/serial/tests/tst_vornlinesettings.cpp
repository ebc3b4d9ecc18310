/*
 * Runs short scripts against a fresh serial object for each table row and compares the text that
 * comes back with the expected text. settings_data supplies the class name, the script and the
 * result; settings creates the object as p and runs the script on it. A refused setting is
 * expected as the text of its exception, so values and errors share one column. The script post
 * starts once before the tests and stops after them, so script variables outlive a row. The last
 * test works on its own Serial and also reads the log.
 */
#include <QtTest>

#include "posthost.h"

// The line settings of Serial, QSerial and SerialTaskWrap as scripts write
// them: what each class takes, its fallbacks and messages, the derived
// timing and copying between the classes.
class tst_VornLineSettings : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void settings_data();
    void settings();
    void flowControlSwitchesTheDelaysOff();

private:
    PostHost m_post;
};

void tst_VornLineSettings::initTestCase()
{
    setLogThreshold(0);
    QVERIFY(m_post.startScriptPost(QStringLiteral("serial"), PostHost::kScriptHelpers));
}

void tst_VornLineSettings::cleanupTestCase()
{
    m_post.stop();
}

void tst_VornLineSettings::settings_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("result");
    const QString rate = QStringLiteral("SyntaxError: baudRate может принимать только разрешенные значения");
    const QString textCall = QStringLiteral("SyntaxError: вызов функции:\nconfig(baudRate, dataBits, stopBits, 'parity', 'flowControl')\n\t");
    QTest::newRow("Serial defaults") << "Serial" << "[p.baudRate, p.dataBits, p.stopBits, p.parity, p.flowControl, p.silence, p.silence_ms, p.intrvl_ms].join()"
                                     << "19200,8,1,none,none,4,5,2";
    QTest::newRow("QSerial defaults") << "QSerial" << "[p.baudRate, p.silence, p.silence_ms, p.intrvl_ms, p.maxSizeRead].join()"
                                      << "19200,4,5,2,4096";
    // A character of 8 data bits, no parity and 1 stop bit takes 10 bits with its start bit, so 4
    // characters last 4.2 ms at 9600, 33.3 ms at 1200 and 363.6 ms at 110. The expected silence_ms
    // of 7, 36 and 366 lies a little above each, so a changed margin or rounding shows up here.
    QTest::newRow("Serial at 9600") << "Serial" << "p.baudRate = 9600; [p.silence_ms, p.intrvl_ms].join()" << "7,3";
    QTest::newRow("Serial at 1200") << "Serial" << "p.baudRate = 1200; [p.silence_ms, p.intrvl_ms].join()" << "36,9";
    QTest::newRow("Serial at 110") << "Serial" << "p.baudRate = 110; [p.silence_ms, p.intrvl_ms].join()" << "366,45";
    // The same script runs on two classes that count stop code 3 differently. One more bit in each
    // of 10 characters at 9600 adds about 1 ms, which is the step from 16 to 17 in silence_ms.
    QTest::newRow("QSerial stop code 3 counts 2") << "QSerial" << "p.config(9600, 7, 3); p.silence = 10; [p.silence_ms, p.intrvl_ms].join()"
                                                  << "16,8";
    QTest::newRow("task stop code 3 counts 3") << "SerialTaskWrap" << "p.config(9600, 7, 3); p.silence = 10; [p.silence_ms, p.intrvl_ms].join()"
                                               << "17,4";
    QTest::newRow("Serial refuses 14400") << "Serial" << "p.baudRate = 14400" << rate;
    // A refused rate does not leave the old one in place: after 9600 and the refused 14400 the
    // object runs at 19200. Scripts that catch the error must set the rate again.
    QTest::newRow("Serial falls back to 19200") << "Serial" << "p.baudRate = 9600; try { p.baudRate = 14400; } catch (e) {} p.baudRate"
                                                << "19200";
    // The classes accept different sets of rates, so a rate has to be tried on each class by
    // itself: 14400 is refused by Serial and taken here, and 921600 is taken by the task alone.
    QTest::newRow("QSerial takes 14400") << "QSerial" << "p.baudRate = 14400; p.baudRate" << "14400";
    QTest::newRow("Serial refuses 921600") << "Serial" << "p.baudRate = 921600" << rate;
    QTest::newRow("QSerial refuses 921600") << "QSerial" << "p.baudRate = 921600" << rate;
    QTest::newRow("task takes 921600") << "SerialTaskWrap" << "p.baudRate = 921600; p.baudRate" << "921600";
    QTest::newRow("task refuses 56000") << "SerialTaskWrap" << "p.baudRate = 56000" << rate;
    QTest::newRow("config stops at data bits") << "Serial" << "p.config(9600, 9, 1)"
                                               << textCall + QStringLiteral("dataBits \t может принимать значения 5,6,7,8");
    // config applies its arguments in order and is not undone on an error. The rate 9600 is
    // already set when 9 data bits are refused, and the 2 stop bits are not reached, so stopBits
    // stays 1.
    QTest::newRow("what config left") << "Serial" << "try { p.config(9600, 9, 2); } catch (e) {} [p.baudRate, p.dataBits, p.stopBits].join()"
                                      << "9600,8,1";
    QTest::newRow("config with a bad rate") << "SerialTaskWrap" << "p.config(1000, 8, 1, 'none', 'none')"
                                            << textCall + QStringLiteral("baudRate \t должно соотвествовать правильному значению скорости");
    // With numbers for parity and flow control the usage text names them without quotes, unlike
    // textCall. Parity 1 is refused because the codes go from 0 straight to 2.
    QTest::newRow("numeric config, bad parity") << "QSerial" << "p.config(9600, 8, 1, 1, 0)"
                                                << QStringLiteral("SyntaxError: вызов функции:\nconfig(baudRate, dataBits, stopBits, parity, flowControl)\n\tparity \t может принимать значения 0,2,3,4,5");
    QTest::newRow("QSerial mark by name") << "QSerial" << "p.parity = 'Mark'; p.parity" << "mark";
    QTest::newRow("QSerial mark by digit") << "QSerial" << "p.parity = '5'; p.parity" << "mark";
    QTest::newRow("QSerial parity 1") << "QSerial" << "p.parity = '1'"
                                      << "SyntaxError: parity может иметь значения 'none' 'odd' 'even' 'space' 'mark'";
    QTest::newRow("empty parity") << "SerialTaskWrap" << "p.parity = ''" << "SyntaxError: parity может иметь значения 'none' 'even' 'odd'";
    QTest::newRow("Serial refuses space") << "Serial" << "p.parity = 'space'" << "SyntaxError: parity может иметь значения 'none' 'even' 'odd'";
    QTest::newRow("task refuses mark") << "SerialTaskWrap" << "p.parity = 'm'" << "SyntaxError: parity может иметь значения 'none' 'even' 'odd'";
    QTest::newRow("even by its letter") << "Serial" << "p.parity = 'E'; p.parity" << "even";
    // Several spellings are accepted, but one is read back. Its "rts-sts" is the text scripts get
    // and may compare with, so it has to stay as it is.
    QTest::newRow("hardware") << "SerialTaskWrap" << "p.flowControl = 'hardware'; p.flowControl" << "rts-sts|hard";
    QTest::newRow("rts-cts") << "Serial" << "p.flowControl = 'rts-cts|hard'; p.flowControl" << "rts-sts|hard";
    QTest::newRow("bad flow control") << "QSerial" << "p.flowControl = 'q'"
                                      << "SyntaxError: flowControl может иметь значения 'none' 'rts-sts|hard' 'xon-xof|soft'";
    QTest::newRow("rtsDelay 6") << "Serial" << "p.rtsDelay = 6" << "SyntaxError: rtsDelay может иметь значения 0-5 ms";
    QTest::newRow("dtrDelay 6") << "SerialTaskWrap" << "p.dtrDelay = 6" << "SyntaxError: dtrDelay может иметь значения 0-5 ms";
    QTest::newRow("rtsDelay -1") << "QSerial" << "p.rtsDelay = -1" << "SyntaxError: rtsDelay может иметь значения 0-5 ms";
    // The lower limit of silence depends on the class: 4 here, 2 in the task's message, while
    // Serial takes 3 in the next row.
    QTest::newRow("silence 3 in QSerial") << "QSerial" << "p.silence = 3" << "SyntaxError: silence может иметь значения 4-200 chars";
    QTest::newRow("silence 3 in Serial") << "Serial" << "p.silence = 3; p.silence" << "3";
    QTest::newRow("silence 201") << "SerialTaskWrap" << "p.silence = 201" << "SyntaxError: silence может иметь значения 2-200 chars";
    QTest::newRow("copy of a number") << "Serial" << "p.copy(5)"
                                      << "SyntaxError: вызов функции: copy(ser); аргумент не является объектом Serial, QSerial, SerialTaskWrap";
    // copy checks the rate against the receiving class, so a rate valid in the source can still
    // raise the receiver's own error.
    QTest::newRow("copy of a task at 921600") << "Serial" << "var t = new SerialTaskWrap(); t.baudRate = 921600; p.copy(t)" << rate;
    // A new task has a silence of 32, as the next row shows, so the 9 in the result can only be
    // the receiver's own value.
    QTest::newRow("copy keeps silence and maxSizeRead") << "Serial"
        << "var t = new SerialTaskWrap(); t.portName = '/dev/ttyQ'; t.dataBits = 7; t.rtsDelay = 2; p.silence = 9;"
           "p.copy(t); [p.portName, p.dataBits, p.rtsDelay, p.silence, p.maxSizeRead].join()"
        << "/dev/ttyQ,7,2,9,4096";
    // The copied parity reaches the task as mark although the task refuses 'm' when a script sets
    // it. The 32 is the task's own silence, since a new QSerial has 4.
    QTest::newRow("a task copies a QSerial") << "SerialTaskWrap"
        << "var q = new QSerial(); q.portName = '/dev/ttyR'; q.baudRate = 14400; q.parity = 'mark'; p.copy(q);"
           "[p.portName, p.baudRate, p.parity, p.silence].join()"
        << "/dev/ttyR,14400,mark,32";
}

void tst_VornLineSettings::settings()
{
    QFETCH(QString, kind);
    QFETCH(QString, code);
    // Declaring p again replaces the object of the row before, so no setting carries over although
    // the engine is shared.
    m_post.run(QStringLiteral("var p = new %1();").arg(kind));
    QTEST(m_post.attempt(code), "result");
}

void tst_VornLineSettings::flowControlSwitchesTheDelaysOff()
{
    // The mark has to come before the script, because the message searched for below is logged
    // while flowControl is being set.
    m_post.markLog();
    m_post.run(QStringLiteral("var p = new Serial(); p.rtsDelay = 3; p.flowControl = 'soft';"));
    QCOMPARE(m_post.attempt(QStringLiteral("[p.rtsDelay, p.dtrDelay, p.flowControl].join()")), QStringLiteral("0,0,xon-xof|soft"));
    QVERIFY(m_post.logSince().contains(
        QStringLiteral("стоит программное управление потоком 'xon-xof|soft': управление приемопередатчиком rs485 отключено")));
    // Once flow control is on, the delay can't be switched back on behind it: the assignment
    // throws, and the read after it shows that the value stayed 0.
    QCOMPARE(m_post.attempt(QStringLiteral("p.rtsDelay = 3")),
             QStringLiteral("SyntaxError: нельзя использовать rtsDelay если flowControl != 'none'"));
    QCOMPARE(m_post.attempt(QStringLiteral("p.rtsDelay")), QStringLiteral("0"));
}

VORN_POST_TEST_MAIN(tst_VornLineSettings)
#include "tst_vornlinesettings.moc"
