/*
 * Drives the script interface of a serial task through a post that runs script code, so each check
 * sees the values and error texts a script would see. Before a test or data row, init() starts the
 * post and creates the task `t`; cleanup() stops the post again. The tests hand script text to
 * m_post and compare the string or exception that comes back. Table-driven tests pair a snippet or
 * a frame with its expected outcome, and only secondPerformWhileWaiting() brings in a
 * pseudo-terminal to keep a port busy.
 */
#include <QtTest>

#include "posthost.h"
#include "ptydevice.h"

// SerialTaskWrap as a post script sets it up and reads it back, before and
// without any device: defaults, the task's own settings and their checks,
// the data properties and the checks of received frames.
class tst_VornSerialTaskWrap : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void newTask();
    void settings_data();
    void settings();
    void protocolNames_data();
    void protocolNames();
    void dataProperties();
    void neverPerformedWaitsInVain();
    void secondPerformWhileWaiting();
    void pollingRateResetByWriting();
    void checksums_data();
    void checksums();
    void copyFromAnotherTask();

private:
    QString text(const QString& code) { return m_post.text(code); }

    // Shared by the tests, but started and stopped around each of them, so nothing set on `t` or
    // declared in a script reaches the next one.
    PostHost m_post;
};

// Qt Test calls this before every data row as well, so each row starts from a task with default
// settings.
void tst_VornSerialTaskWrap::init()
{
    setLogThreshold(0);
    QVERIFY(m_post.startScriptPost(QStringLiteral("serial"), PostHost::kScriptHelpers));
    m_post.run(QStringLiteral("var t = new SerialTaskWrap('task');"));
}

void tst_VornSerialTaskWrap::cleanup()
{
    m_post.stop();
}

// The silence figures belong together: 8 data bits, 1 stop bit and 1 start bit at 19200 baud take
// 0.52 ms, with 0.5 ms added 1.02 ms, and 32 such characters round up to 33 ms. A changed default
// for the rate or the silence therefore changes silence_ms too.
void tst_VornSerialTaskWrap::newTask()
{
    QCOMPARE(text(QStringLiteral("[t.status, t.statusString, t.error, t.errorString, t.isFatal, t.isTimeout,"
                                 " t.isPerforming, t.modbus, t.parity, t.flowControl, t.isFroze, t.tasksSize()].join()")),
             QStringLiteral("-3,не выполнялось,-1,ошибка открытия порта,true,false,false,NONE,none,none,0,0"));
    QCOMPARE(text(QStringLiteral("[t.portName, t.baudRate, t.dataBits, t.stopBits, t.priority, t.timeoutRead,"
                                 " t.silence, t.silence_ms, t.intrvl_ms, t.timePacket, t.objectName].join()")),
             QStringLiteral("/dev/ttyS0,19200,8,1,0,200,32,33,5,35,task"));
    QCOMPARE(text(QStringLiteral("[t.errorToString(7), t.errorToString(255), t.errorToString(0)].join('|')")),
             QStringLiteral("неизвестно 7|ProtoControl - ошибка CRC|OK"));
}

// Limits are tested on both sides: 50 and 15000 are stored, 49 and 15001 are refused. The result
// column holds either the value of the last expression or the text of the exception. A refused
// number leaves the old one in place, while stopChar under RTU is no error but reads back as 0.
void tst_VornSerialTaskWrap::settings_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("result");
    QTest::newRow("timeoutRead 50") << "t.timeoutRead = 50; t.timeoutRead" << "50";
    QTest::newRow("timeoutRead 15000") << "t.timeoutRead = 15000; t.timeoutRead" << "15000";
    QTest::newRow("timeoutRead 49") << "t.timeoutRead = 49" << "SyntaxError: timeoutRead может иметь значения 50-15000 ms";
    QTest::newRow("timeoutRead 15001") << "t.timeoutRead = 15001" << "SyntaxError: timeoutRead может иметь значения 50-15000 ms";
    QTest::newRow("timePacket 201") << "t.timePacket = 201" << "SyntaxError: timePacket может иметь значения 0-200 ms";
    QTest::newRow("priority 256") << "t.priority = 256" << "SyntaxError: priority может иметь значения 0-255";
    QTest::newRow("priority -1") << "t.priority = -1" << "SyntaxError: priority может иметь значения 0-255";
    QTest::newRow("a refused value keeps the old") << "try { t.priority = 300; } catch (e) {} t.priority" << "0";
    QTest::newRow("stopChar 255") << "t.stopChar = 255; t.stopChar" << "255";
    QTest::newRow("stopChar under RTU") << "t.modbus = 'rtu'; t.stopChar = 10; t.stopChar" << "0";
    QTest::newRow("stopChar 256") << "t.stopChar = 256" << "SyntaxError: stopChar может иметь значения 0-255";
    // Only the acceptance of the upper bound matters here, so perform_stop() ends the request at
    // once and the row yields a fixed 'ok'.
    QTest::newRow("perform(90000)") << "t.perform(90000); t.perform_stop(); 'ok'" << "ok";
    QTest::newRow("perform(90001)") << "t.perform(90001)" << "SyntaxError: perform(ms) может иметь значения 0-90000 ms";
    QTest::newRow("perform(-1)") << "t.perform(-1)" << "SyntaxError: perform(ms) может иметь значения 0-90000 ms";
    QTest::newRow("froze(30001)") << "t.froze(30001)" << "SyntaxError: froze(ms) может иметь значения 0-30000 ms";
}

void tst_VornSerialTaskWrap::settings()
{
    QFETCH(QString, code);
    QTEST(m_post.attempt(code), "result");
}

// Names are matched loosely and without regard to case: 'Rubbish' ends up as RTU and a lone 'p' as
// POLIMASTER. A lone 'k' is refused, as it does not tell the two kkm_shtr names apart.
void tst_VornSerialTaskWrap::protocolNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("refused");
    QTest::newRow("rtu") << "rtu" << "RTU" << false;
    QTest::newRow("anything with r") << "Rubbish" << "RTU" << false;
    QTest::newRow("kkm_shtr2") << "kkm_shtr2" << "KKM_SHTR2" << false;
    QTest::newRow("KKM_SHTR1") << "KKM_SHTR1" << "KKM_SHTR1" << false;
    QTest::newRow("int") << "int" << "INT" << false;
    QTest::newRow("ascii") << "ascii" << "ASCII" << false;
    QTest::newRow("polimaster") << "p" << "POLIMASTER" << false;
    QTest::newRow("k alone") << "k" << "NONE" << true;
    QTest::newRow("x") << "xyz" << "NONE" << true;
    QTest::newRow("empty") << "" << "NONE" << true;
}

void tst_VornSerialTaskWrap::protocolNames()
{
    QFETCH(QString, name);
    // Starting from ASCII shows what a refusal does: the refused rows expect NONE, so a bad name
    // resets the protocol, unlike a refused number, which keeps the old value.
    m_post.run(QStringLiteral("t.modbus = 'ascii'"));
    // The assignment happens inside this call, so it has to come before t.modbus is read back.
    const QString thrown = text(QStringLiteral("error(function () { t.modbus = '%1'; })").arg(name));
    QTEST(text(QStringLiteral("t.modbus")), "stored");
    QFETCH(bool, refused);
    QCOMPARE(thrown, refused ? QStringLiteral("SyntaxError: modbus может иметь значения 'none' 'ascii' 'rtu' "
                                              "'polimaster' 'kkm_shtr1' 'kkm_shtr2'")
                             : QStringLiteral("no error"));
}

// The string view of the data ends at a zero byte: 41 00 42 reads as 'A'. A value that cannot
// become bytes throws a TypeError and leaves writeByteArray empty, not with its former content.
void tst_VornSerialTaskWrap::dataProperties()
{
    QCOMPARE(text(QStringLiteral("t.writeString = 'AB'; hexOf(t.writeArray)")), QStringLiteral("4142"));
    QCOMPARE(text(QStringLiteral("t.writeArray = [0x41, 0, 0x42]; t.writeString")), QStringLiteral("A"));
    QCOMPARE(text(QStringLiteral("t.readByteArray = [1, 2, 255]; hexOf(t.readArray)")), QStringLiteral("0102ff"));
    QCOMPARE(text(QStringLiteral("t.readString = 'ok'; t.readString")), QStringLiteral("ok"));
    QVERIFY(text(QStringLiteral("t.writeByteArray = true")).startsWith(QStringLiteral("TypeError")));
    QCOMPARE(text(QStringLiteral("t.writeByteArray.length")), QStringLiteral("0"));
}

void tst_VornSerialTaskWrap::neverPerformedWaitsInVain()
{
    QCOMPARE(text(QStringLiteral("[t.waitForReadyRead(20), t.waitForReadyRead(0)].join()")), QStringLiteral("false,false"));
}

// The port's worker is held by a task whose device never answers, so `t`
// stays waiting in the queue however slowly this thread goes on: offering
// it again is refused and leaves it as it was.
void tst_VornSerialTaskWrap::secondPerformWhileWaiting()
{
    PtyDevice device(nullptr);
    QVERIFY(device.isValid());
    m_post.run(QStringLiteral("var busy = new SerialTaskWrap('busy'); busy.portName = '%1'; busy.writeString = 'busy';"
                              "busy.timeoutRead = 15000; busy.perform();").arg(device.path()));
    // Once the request has arrived, the worker has taken `busy` out of the queue, so the expected
    // tasksSize() of 1 counts `t` alone.
    QTRY_COMPARE(device.requests().size(), 1);
    QCOMPARE(text(QStringLiteral("t.portName = busy.portName; t.writeString = 'x';"
                                 "[t.perform(), t.perform(), t.status, t.tasksSize()].join()")),
             QStringLiteral("true,false,-3,1"));
    // Both tasks are cancelled, as `busy` would otherwise go on waiting for up to 15 s for its
    // reply.
    m_post.run(QStringLiteral("t.perform_cancel(); busy.perform_cancel();"));
}

void tst_VornSerialTaskWrap::pollingRateResetByWriting()
{
    QCOMPARE(text(QStringLiteral("t.pollingPerMinute = 5; t.pollingPerMinute")), QStringLiteral("0"));
}

// The logged column separates two kinds of false: a frame too short to check writes a log line, a
// wrong checksum does not. The spaces in some frames are only for reading.
void tst_VornSerialTaskWrap::checksums_data()
{
    QTest::addColumn<QString>("received");
    QTest::addColumn<QString>("check");
    QTest::addColumn<bool>("right");
    QTest::addColumn<bool>("logged");
    // The CRC travels low byte first: 84 0a is accepted, and the same two bytes swapped in the
    // next row are not.
    QTest::newRow("crc16") << "0103000000018 40a" << "crc16()" << true << false;
    QTest::newRow("crc16 swapped") << "01030000000 10a84" << "crc16()" << false << false;
    QTest::newRow("crc16 on 2 bytes") << "0103" << "crc16()" << false << true;
    QTest::newRow("crc16_ccitt(3) on 7 bytes") << "00000031323301" << "crc16_ccitt(3)" << false << true;
    // The check is an XOR: 01, 02 and 03 give 00, the last byte. Counting from index 0 takes in
    // the colon as well, gives 3a and fails.
    QTest::newRow("crcLRC skips the colon") << "3a01020300" << "crcLRC()" << true << false;
    QTest::newRow("crcLRC(0)") << "3a01020300" << "crcLRC(0)" << false << false;
    // The text is AB12E6: 41 + 42 + 31 + 32 is E6 in hexadecimal, and the sum is sent as two
    // digits in either case. With csAscii(true) it is one raw byte instead: 1 + 2 + 3 + 4 + 5 is
    // 0f.
    QTest::newRow("csAscii text") << "41423132453 6" << "csAscii()" << true << false;
    QTest::newRow("csAscii lower case") << "414231326536" << "csAscii()" << true << false;
    QTest::newRow("csAscii wrong") << "414231324537" << "csAscii()" << false << false;
    QTest::newRow("csAscii trimmed, cut at zero") << "20414231324536 0d0a0041" << "csAscii()" << true << false;
    QTest::newRow("csAscii byte") << "01020304050f" << "csAscii(true)" << true << false;
    QTest::newRow("csAscii byte, 5 bytes") << "0102030405" << "csAscii(true)" << false << true;
    QTest::newRow("csPolimaster on 11") << "0102030405060708090a0b" << "csPolimaster()" << false << true;
    // The frame reads :5;1;7;45385 and a line end: the checksum is the decimal number after the
    // last semicolon. No semicolon at all counts as too little data, an empty number after it as a
    // plain mismatch.
    QTest::newRow("csElemer") << "3a353b313b373b34353338350d0a" << "csElemer()" << true << false;
    QTest::newRow("csElemer wrong number") << "3a353b313b373b33393834350d0a" << "csElemer()" << false << false;
    QTest::newRow("csElemer without ;") << "3132" << "csElemer()" << false << true;
    QTest::newRow("csElemer ending in ;") << "3a353b" << "csElemer()" << false << false;
}

void tst_VornSerialTaskWrap::checksums()
{
    QFETCH(QString, received);
    QFETCH(QString, check);
    // The mark is set before the frame is assigned and checked, so that logSince() is not answered
    // by earlier log lines.
    m_post.markLog();
    m_post.run(QStringLiteral("t.readByteArray = bytes('%1')").arg(received.remove(QLatin1Char(' '))));
    QTEST(m_post.run(QStringLiteral("t.") + check).toBool(), "right");
    QTEST(m_post.logSince().contains(QStringLiteral("не достаточно данных для расчета")), "logged");
}

// The derived silence_ms goes along with the copied line: ten characters at 921600 baud, 0.51 ms
// each with the added half millisecond, round up to 6 ms.
void tst_VornSerialTaskWrap::copyFromAnotherTask()
{
    m_post.run(QStringLiteral("t.portName = '/dev/ttyX'; t.silence = 10; t.priority = 7; t.modbus = 'int';"
                              "t.baudRate = 921600; var c = new SerialTaskWrap(); c.copy(t);"));
    QCOMPARE(text(QStringLiteral("[c.portName, c.silence, c.priority, c.modbus, c.baudRate, c.silence_ms].join()")),
             QStringLiteral("/dev/ttyX,10,7,INT,921600,6"));
    QCOMPARE(text(QStringLiteral("error(function () { c.copy(5); })")),
             QStringLiteral("SyntaxError: вызов функции: copy(task); аргумент не является объектом Serial, QSerial, SerialTaskWrap"));
}

VORN_POST_TEST_MAIN(tst_VornSerialTaskWrap)
#include "tst_vornserialtaskwrap.moc"
