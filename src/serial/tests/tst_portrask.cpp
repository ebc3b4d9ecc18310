/*
 * Checks the exchange task record by itself, without a port or a post. The timing and code text
 * tests are table driven: a _data() function fills the rows and the test of the same name runs
 * once for each. The polling tests shorten the waiting through the divisor of the serial clocks,
 * which is shared by the whole process.
 */
#include <QtTest>

#include "portrask.h"
#include "vornserialclocks.h"
#include "vornserialcodes.h"

// The exchange task record: its defaults, the timing it derives from the
// line and the completion statistics.
class tst_PORTRASK : public QObject
{
    Q_OBJECT
private slots:
    void defaults();
    void timing_data();
    void timing();
    void pollingNeedsThreeCompletions();
    void pollingResetsWhenIdle();
    void copyKeepsTheWaitFlag();
    void codeTexts_data();
    void codeTexts();
};

void tst_PORTRASK::defaults()
{
    PORTRASK task;
    QCOMPARE(task.portName, QStringLiteral("/dev/ttyS0"));
    QCOMPARE(task.line.baudRate, 19200);
    QCOMPARE(task.line.dataBits, 8);
    QCOMPARE(task.line.stopBits, 1);
    QCOMPARE(task.line.parity, 0);
    QCOMPARE(task.line.flowControl, 0);
    QCOMPARE(task.priority, 0);
    QCOMPARE(task.timeoutRead, 200);
    QCOMPARE(task.line.silence, 32);
    QCOMPARE(task.timePacket, 35);
    QCOMPARE(task.silence_ms, 33);
    QCOMPARE(task.intrvl_ms, 5);
    QCOMPARE(task.status, -3);
    QCOMPARE(task.error, -1);
    // 10 bits at 19200 baud take 0.5208 ms, and the expected value is half a millisecond more.
    // Times the silence of 32 characters that is 32.67, which agrees with silence_ms being 33.
    QVERIFY(qAbs(task.msPerChar - 1.0208333) < 1e-6);
    QVERIFY(!task.queue);
    QVERIFY(!task.taskObject);
}

void tst_PORTRASK::timing_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("dataBits");
    QTest::addColumn<int>("stopBits");
    QTest::addColumn<int>("silence");
    QTest::addColumn<int>("silenceMs");
    QTest::addColumn<int>("intervalMs");
    QTest::newRow("defaults") << 19200 << 8 << 1 << 32 << 33 << 5;
    QTest::newRow("silence 2 at 115200") << 115200 << 8 << 1 << 2 << 2 << 1;
    QTest::newRow("silence 200 at 1200") << 1200 << 8 << 1 << 200 << 1767 << 220;
    // One start bit, 7 data bits and 3 stop bits make 11: 1.146 ms at 9600 baud, plus 0.5, times
    // 10 characters is 16.46, rounded up to 17.
    QTest::newRow("stop code 3 counts three bits") << 9600 << 7 << 3 << 10 << 17 << 4;
    // The range in the row's name is that of silence_ms: 13 / 3 gives 4 in whole numbers, and
    // below it 7 / 2 gives 3.
    QTest::newRow("9 to 15 ms: a third") << 19200 << 8 << 1 << 12 << 13 << 4;
    QTest::newRow("2 to 8 ms: a half") << 19200 << 8 << 1 << 6 << 7 << 3;
}

void tst_PORTRASK::timing()
{
    QFETCH(int, rate);
    QFETCH(int, dataBits);
    QFETCH(int, stopBits);
    QFETCH(int, silence);
    PORTRASK task;
    task.line.baudRate = rate;
    task.line.dataBits = dataBits;
    task.line.stopBits = stopBits;
    task.line.silence = silence;
    // The derived fields are compared only after this call, since the line settings above are
    // plain assignments.
    task.updateTiming();
    QTEST(task.silence_ms, "silenceMs");
    QTEST(task.intrvl_ms, "intervalMs");
}

void tst_PORTRASK::pollingNeedsThreeCompletions()
{
    PORTRASK task;
    task.countPolling();
    task.countPolling();
    // Two completions are still too few for a rate, so 0.0 here means "not known yet"; the third
    // one gives a rate.
    QCOMPARE(task.pollingPerMinute(), 0.0);
    task.countPolling();
    QVERIFY(task.pollingPerMinute() > 0.0);
    task.resetPolling();
    QCOMPARE(task.pollingPerMinute(), 0.0);
}

void tst_PORTRASK::pollingResetsWhenIdle()
{
    // Makes the idle time pass quickly enough for the one-second limit below.
    VornSerialClocks::setDivisor(12000);
    PORTRASK task;
    for (int i = 0; i < 3; ++i)
        task.countPolling();
    QTRY_COMPARE_WITH_TIMEOUT(task.pollingPerMinute(), 0.0, 1000);
    // The window started anew: two completions tell no rate yet.
    task.countPolling();
    task.countPolling();
    QCOMPARE(task.pollingPerMinute(), 0.0);
    // Back to normal speed, as the divisor would otherwise carry over into the next tests.
    VornSerialClocks::setDivisor(1);
}

void tst_PORTRASK::copyKeepsTheWaitFlag()
{
    PORTRASK task;
    // Nobody waits for this task, so end() gives false and leaves the state EndedUnwaited, which
    // the copy has to take over along with the data.
    QVERIFY(!task.completion.end());
    task.writeData = "abc";
    const PORTRASK copy(task);
    QCOMPARE(copy.completion.state(), VornCompletion::EndedUnwaited);
    QCOMPARE(copy.writeData, QByteArray("abc"));
}

void tst_PORTRASK::codeTexts_data()
{
    // Status and error codes are separate tables with overlapping numbers, so this column picks
    // the one to ask. A code without a text gives the "unknown" wording with its number.
    QTest::addColumn<bool>("status");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("new task") << true << -3 << "не выполнялось";
    QTest::newRow("reading") << true << 3 << "чтение";
    QTest::newRow("unknown status") << true << 9 << "неизвестно 9";
    QTest::newRow("OK") << false << 0 << "OK";
    QTest::newRow("open") << false << -1 << "ошибка открытия порта";
    QTest::newRow("unknown error") << false << 7 << "неизвестно 7";
    QTest::newRow("Modbus family") << false << 2 << "Modbus - не верный адрес";
    QTest::newRow("CRC family") << false << 255 << "ProtoControl - ошибка CRC";
    QTest::newRow("frame too long has no text") << false << 246 << "неизвестно 246";
}

void tst_PORTRASK::codeTexts()
{
    QFETCH(bool, status);
    QFETCH(int, code);
    QTEST(status ? VornSerialCodes::statusText(code) : VornSerialCodes::errorText(code), "text");
}

// The tests need an event loop but no display, so a main without GUI is enough.
QTEST_GUILESS_MAIN(tst_PORTRASK)
#include "tst_portrask.moc"
