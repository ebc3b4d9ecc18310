/*
 * Drives the Serial and QSerial script classes against a device played on a pseudo-terminal. Each
 * test starts with a new post and a new device, whose path the scripts find in the global `path`.
 * Script handlers push names to `events`, and waitFor() keeps the event loop turning until the
 * expected state is seen. Reading from the port goes on outside the script, so tests wait for a
 * signal or a counter before they compare data.
 */
#include <QtTest>

#include "posthost.h"
#include "ptydevice.h"
#include "vornserialclocks.h"

// The direct ports Serial and QSerial of a post script over pseudo-terminal
// pairs: opening one port exclusively, sending, reading lines and blocks,
// waiting and the counters.
class tst_SerialPorts : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void openNeedsAName_data();
    void openNeedsAName();
    void exchangesBytes_data();
    void exchangesBytes();
    void writeRightAfterOpen_data();
    void writeRightAfterOpen();
    void readsLinesAndBlocks_data();
    void readsLinesAndBlocks();
    void highBytesKeepTheirValues();
    void onePortOneHolder_data();
    void onePortOneHolder();
    void portWithAQueueIsRefused();
    void waiterTakesTheDelivery();
    void missingDeviceStaysClaimed();
    void newestBytesStay();
    void idlePortIsReopened();
    void qserialRunsEveryListedRate();
    void settingsWhileOpen();

private:
    // `s`, a Serial on the device, once its reader has opened it.
    void openSerial(const QString& kind = QStringLiteral("Serial"));

    PostHost m_post;
    PtyDevice* m_device = nullptr;
};

void tst_SerialPorts::init()
{
    setLogThreshold(0);
    QVERIFY(m_post.startScriptPost(QStringLiteral("serial"), PostHost::kScriptHelpers));
    // The device is silent at first; tests that need answers set a responder before they write.
    m_device = new PtyDevice(nullptr);
    QVERIFY(m_device->isValid());
    m_post.run(QStringLiteral("var path = '%1';").arg(m_device->path()));
}

// Runs after a failed test as well, so the divisor is back at 1 for the next one. The post is
// stopped before the device goes, so that the scripts' ports do not outlive the terminal they use.
void tst_SerialPorts::cleanup()
{
    m_post.stop();
    delete m_device;
    m_device = nullptr;
    VornSerialClocks::setDivisor(1);
}

void tst_SerialPorts::openSerial(const QString& kind)
{
    // The handler is connected before open(), so the signal cannot come too early for it.
    m_post.run(QStringLiteral("var s = new %1(); s.opened.connect(function () { events.push('opened'); });"
                              "s.open(path);").arg(kind));
    QVERIFY(m_post.waitFor(QStringLiteral("events.indexOf('opened') >= 0")));
}

// Other tests reuse these rows to run the same script with both classes.
void tst_SerialPorts::openNeedsAName_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("Serial") << "Serial";
    QTest::newRow("QSerial") << "QSerial";
}

void tst_SerialPorts::openNeedsAName()
{
    QFETCH(QString, kind);
    m_post.run(QStringLiteral("var s = new %1();").arg(kind));
    QCOMPARE(m_post.text(QStringLiteral("error(function () { s.open(); })")),
             QStringLiteral("SyntaxError: не указано имя порта"));
    QCOMPARE(m_post.run(QStringLiteral("s.isOpen")).toBool(), false);
    m_post.run(QStringLiteral("s.portName = '/dev/ttyUSB0'"));
    // The object name follows the port name: the last part of a path, or the whole name when there
    // is no slash, as with COM3 below.
    QCOMPARE(m_post.text(QStringLiteral("s.objectName")), QStringLiteral("serial_ttyUSB0"));
    m_post.run(QStringLiteral("s.portName = 'COM3'"));
    QCOMPARE(m_post.text(QStringLiteral("s.objectName")), QStringLiteral("serial_COM3"));
    // On a port that is not open these calls report nothing done instead of throwing. The empty
    // third field is the result of readBlock().
    QCOMPARE(m_post.text(QStringLiteral("[s.write('x'), s.read().length, s.readBlock(), s.waitForBytesWritten(0)].join()")),
             QStringLiteral("0,0,,false"));
}

void tst_SerialPorts::exchangesBytes_data()
{
    openNeedsAName_data();
}

void tst_SerialPorts::exchangesBytes()
{
    QFETCH(QString, kind);
    // Upper case tells the device's answer from a mere echo of what was written.
    m_device->setResponder([](const QByteArray& request) { return QByteArrayList{request.toUpper()}; });
    m_post.run(QStringLiteral("var s = new %1('port'); s.opened.connect(function () { events.push('opened'); });"
                              "s.readyRead.connect(function () { events.push('ready'); });"
                              "var opened = s.open(path);").arg(kind));
    QVERIFY(m_post.run(QStringLiteral("opened && s.isOpen")).toBool());
    QVERIFY(m_post.waitFor(QStringLiteral("events.indexOf('opened') >= 0")));
    QCOMPARE(m_post.text(QStringLiteral("s.listOpenPorts.join()")), m_device->path());
    QCOMPARE(m_post.run(QStringLiteral("s.write('hello')")).toInt32(), 5);
    QVERIFY(m_post.waitFor(QStringLiteral("events.indexOf('ready') >= 0")));
    // 0x4f is 'O', the last letter of the answer, so the block up to and including that byte is
    // the whole "HELLO".
    QCOMPARE(m_post.text(QStringLiteral("s.readBlock(0x4f)")), QStringLiteral("HELLO"));
    // Five bytes went each way, and the request and its answer together leave ok at 2.
    QCOMPARE(m_post.text(QStringLiteral("var c = s.counters(); [c.write_bytes, c.read_bytes, c.ok, c.er].join()")),
             QStringLiteral("5,5,2,0"));
    m_post.run(QStringLiteral("s.close()"));
    QCOMPARE(m_post.run(QStringLiteral("s.isOpen")).toBool(), false);
    QCOMPARE(m_post.text(QStringLiteral("s.listOpenPorts.join()")), QString());
    // Closing also puts the counters back to zero.
    QCOMPARE(m_post.text(QStringLiteral("var c = s.counters(); [c.write_bytes, c.read_bytes].join()")),
             QStringLiteral("0,0"));
}

void tst_SerialPorts::writeRightAfterOpen_data()
{
    openNeedsAName_data();
}

// Neither the bytes written nor the waiter set up before the reader's first
// turn are lost: the device gets the request and the wait ends with its
// answer.
void tst_SerialPorts::writeRightAfterOpen()
{
    QFETCH(QString, kind);
    m_device->setResponder([](const QByteArray& request) { return QByteArrayList{request.toUpper()}; });
    // Open, write and wait are one script, with no return to the test's event loop between them.
    m_post.run(QStringLiteral("var s = new %1(); var opened = s.open(path); var queued = s.write('ping\\n');"
                              "var got = s.waitForReadyRead(5000);").arg(kind));
    QCOMPARE(m_post.text(QStringLiteral("[opened, queued].join()")), QStringLiteral("true,5"));
    QTRY_COMPARE(m_device->requests().value(0), QByteArray("ping\n"));
    QCOMPARE(m_post.run(QStringLiteral("got")).toBool(), true);
    // A finished wait promises some bytes, not the whole line, so the line end is awaited
    // separately.
    QVERIFY(m_post.waitFor(QStringLiteral("s.canReadLine()")));
    QCOMPARE(m_post.text(QStringLiteral("s.readLine()")), QStringLiteral("PING\n"));
}

void tst_SerialPorts::readsLinesAndBlocks_data()
{
    QTest::addColumn<QByteArray>("arrived");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("result");
    // The second readLine() has no line end to find and gives the remaining "def".
    QTest::newRow("line then the rest") << QByteArray("abc\ndef") << "[s.readLine(), s.readLine()].join('|')" << "abc\n|def";
    // The limit cuts the line after "ab"; the rest stays in the buffer and is read next, with its
    // line end.
    QTest::newRow("line within a limit") << QByteArray("abc\n") << "[s.readLine(2), s.readLine()].join('|')" << "ab|c\n";
    // Only finished lines count: "a" and "b" do, "c" has no line end yet.
    QTest::newRow("counted lines") << QByteArray("a\nb\nc") << "[s.canReadLine(), s.cntReadLines()].join()" << "true,2";
    // 59 is ';'. Reading the first block takes its stop byte too and leaves "34;", hence a count
    // of 1.
    QTest::newRow("block by stop byte") << QByteArray("12;34;") << "[s.readBlock(59), s.cntReadBlocks(59)].join()"
                                        << "12;,1";
    // 13 is the carriage return, which shows as the closing 0d.
    QTest::newRow("bytes of a block") << QByteArray("xy\r") << "hexOf(s.readBlockBa(13))" << "78790d";
    QTest::newRow("read takes what came") << QByteArray("12345") << "[s.read(2).toLatin1String(), s.read().toLatin1String()].join('|')" << "12|345";
}

void tst_SerialPorts::readsLinesAndBlocks()
{
    QFETCH(QByteArray, arrived);
    QFETCH(QString, code);
    openSerial();
    m_device->send(arrived);
    // The bytes may come in several pieces, so the code runs only when the counter says that all
    // have arrived.
    QVERIFY(m_post.waitFor(QStringLiteral("s.counters().read_bytes == %1").arg(arrived.size())));
    QTEST(m_post.text(code), "result");
}

void tst_SerialPorts::highBytesKeepTheirValues()
{
    openSerial();
    m_device->send(QByteArray("\xC0\xFF\n"));
    QVERIFY(m_post.waitFor(QStringLiteral("s.canReadLine()")));
    // Each byte becomes one character with the same code, 0xC0 as 192 and 0xFF as 255; decoding as
    // UTF-8 would not give these.
    QCOMPARE(m_post.text(QStringLiteral("var l = s.readLine(); [l.charCodeAt(0), l.charCodeAt(1)].join()")),
             QStringLiteral("192,255"));
}

void tst_SerialPorts::onePortOneHolder_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("Serial, then Serial") << "Serial" << "Serial";
    QTest::newRow("Serial, then QSerial") << "Serial" << "QSerial";
    QTest::newRow("QSerial, then Serial") << "QSerial" << "Serial";
}

void tst_SerialPorts::onePortOneHolder()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    m_post.run(QStringLiteral("var a = new %1(); a.open(path); var b = new %2();").arg(first, second));
    // The message names Serial as the holder even in the row where a QSerial has the port.
    QCOMPARE(m_post.text(QStringLiteral("error(function () { b.open(path); })")),
             QStringLiteral("SyntaxError: %1: порт уже захвачен Serial").arg(m_device->path()));
    QCOMPARE(m_post.run(QStringLiteral("b.isOpen")).toBool(), false);
    // The refused open() leaves the first holder's claim as it was.
    QCOMPARE(m_post.text(QStringLiteral("a.listOpenPorts.join()")), m_device->path());
    m_post.run(QStringLiteral("a.close()"));
    QCOMPARE(m_post.run(QStringLiteral("b.open(path)")).toBool(), true);
    QCOMPARE(m_post.text(QStringLiteral("error(function () { b.portName = '/dev/other'; })")),
             QStringLiteral("SyntaxError: нужно сначала закрыть порт"));
    // A refused assignment keeps the old name.
    QCOMPARE(m_post.text(QStringLiteral("b.portName")), m_device->path());
}

void tst_SerialPorts::portWithAQueueIsRefused()
{
    m_device->setResponder(PtyDevice::echo);
    m_post.run(QStringLiteral("var t = new SerialTaskWrap(); t.portName = path; t.writeString = 'q';"
                              "t.cntBytesToRead = 1; var done = false; t.performed.connect(function () { done = true; });"
                              "t.perform(); var s = new Serial();"));
    // The task is finished by now, yet its queue goes on holding the port, and that is what
    // refuses the Serial.
    QVERIFY(m_post.waitFor(QStringLiteral("done")));
    QCOMPARE(m_post.text(QStringLiteral("error(function () { s.open(path); })")),
             QStringLiteral("SyntaxError: %1: порт уже захвачен элеватором портов").arg(m_device->path()));
}

void tst_SerialPorts::waiterTakesTheDelivery()
{
    openSerial();
    m_post.run(QStringLiteral("var ready = 0; s.readyRead.connect(function () { ++ready; });"));
    // Nothing has been sent, so the wait runs out after 30 ms and gives false.
    QCOMPARE(m_post.run(QStringLiteral("s.waitForReadyRead(30)")).toBool(), false);
    // The wait blocks this thread: the device sends from its own.
    QThread* sender = QThread::create([this] {
        // The pause lets the wait below begin before the bytes arrive.
        QThread::msleep(50);
        m_device->send("ping");
    });
    sender->start();
    QCOMPARE(m_post.run(QStringLiteral("s.waitForReadyRead(3000)")).toBool(), true);
    // A QThread must have finished before it is deleted.
    sender->wait();
    delete sender;
    // Gives a queued readyRead the chance to arrive. The count still has to be 0: a delivery that
    // ended a wait is not signalled as well, though its bytes stay readable.
    QCoreApplication::processEvents();
    QCOMPARE(m_post.run(QStringLiteral("ready")).toInt32(), 0);
    QCOMPARE(m_post.text(QStringLiteral("s.read().toLatin1String()")), QStringLiteral("ping"));
}

void tst_SerialPorts::missingDeviceStaysClaimed()
{
    m_post.markLog();
    m_post.run(QStringLiteral("var s = new Serial(); var opened = s.open('/dev/nonexistent-tty');"
                              "s.opened.connect(function () { events.push('opened'); });"));
    // open() claims the port and returns before the device is opened, so a missing device still
    // gives true. The failure shows only in the log, and `opened` is not sent.
    QCOMPARE(m_post.run(QStringLiteral("opened && s.isOpen")).toBool(), true);
    QTRY_VERIFY(m_post.logSince().contains(QStringLiteral("порт не открыт: No such file or directory")));
    QCOMPARE(m_post.run(QStringLiteral("events.length")).toInt32(), 0);
    QCOMPARE(m_post.text(QStringLiteral("s.listOpenPorts.join()")), QStringLiteral("/dev/nonexistent-tty"));
    // Halting the thread is what gives up the claim; the end comes later, hence the wait.
    m_post.run(QStringLiteral("s.halt_thread()"));
    QVERIFY(m_post.waitFor(QStringLiteral("!s.isOpen")));
    QCOMPARE(m_post.text(QStringLiteral("s.listOpenPorts.join()")), QString());
}

void tst_SerialPorts::newestBytesStay()
{
    openSerial();
    QCOMPARE(m_post.run(QStringLiteral("s.maxSizeRead")).toInt32(), 4096);
    QByteArray burst;
    for (int i = 0; i < 5000; ++i)
        burst.append(char('a' + i % 26));
    m_device->send(burst);
    QVERIFY(m_post.waitFor(QStringLiteral("s.counters().read_bytes == 5000")));
    // The counter includes all 5000 bytes, but the buffer holds 4096, so the first 904 are gone.
    // The running alphabet would show a wrong cut: what is kept starts at 'u'.
    QCOMPARE(m_post.text(QStringLiteral("s.read().toLatin1String()")), QString::fromLatin1(burst.right(4096)));
    m_post.run(QStringLiteral("s.maxSizeRead = 100"));
    // A size of 100 is not taken as given; the property reads back as 1048576.
    QCOMPARE(m_post.run(QStringLiteral("s.maxSizeRead")).toInt32(), 1048576);
}

void tst_SerialPorts::idlePortIsReopened()
{
    // Set before the port is opened, so the idle time is short from the start; 600 ms then stand
    // for six minutes.
    VornSerialClocks::setDivisor(600);
    openSerial();
    m_post.run(QStringLiteral("s.closed.connect(function () { events.push('closed'); });"));
    // The text is compared whole, so the order counts: closed once for idleness, then opened again
    // without a call from the script.
    QVERIFY(m_post.waitFor(QStringLiteral("events.join() == 'opened,closed,opened'"), 3000));
    QCOMPARE(m_post.run(QStringLiteral("s.isOpen")).toBool(), true);
}

void tst_SerialPorts::qserialRunsEveryListedRate()
{
    m_device->setResponder(PtyDevice::echo);
    m_post.run(QStringLiteral("var q = new QSerial(); q.baudRate = 14400; q.parity = 'mark';"
                              "q.opened.connect(function () { events.push('opened'); }); q.open(path);"));
    QVERIFY(m_post.waitFor(QStringLiteral("events.length == 1")));
    // The interval of 2 is half the silence of 5 in whole numbers.
    QCOMPARE(m_post.text(QStringLiteral("[q.baudRate, q.parity, q.silence_ms, q.intrvl_ms].join()")),
             QStringLiteral("14400,mark,5,2"));
    m_post.run(QStringLiteral("q.write([1, 2, 3])"));
    QVERIFY(m_post.waitFor(QStringLiteral("q.counters().read_bytes == 3")));
    QCOMPARE(m_post.text(QStringLiteral("hexOf(q.read())")), QStringLiteral("010203"));
    // An open QSerial refuses a new dataBits, where the Serial in settingsWhileOpen() takes it.
    QCOMPARE(m_post.text(QStringLiteral("error(function () { q.dataBits = 7; })")),
             QStringLiteral("SyntaxError: нужно сначала закрыть порт"));
    QCOMPARE(m_post.run(QStringLiteral("q.dataBits")).toInt32(), 8);
}

void tst_SerialPorts::settingsWhileOpen()
{
    openSerial();
    QCOMPARE(m_post.text(QStringLiteral("s.dataBits = 7; s.dataBits")), QStringLiteral("7"));
    QCOMPARE(m_post.text(QStringLiteral("error(function () { s.config(9600, 8, 1, 0, 0); })")),
             QStringLiteral("SyntaxError: нужно сначала закрыть порт"));
    // The refused config() has changed nothing: the rate is still the default, not 9600.
    QCOMPARE(m_post.run(QStringLiteral("s.baudRate")).toInt32(), 19200);
}

VORN_POST_TEST_MAIN(tst_SerialPorts)
#include "tst_serialports.moc"
