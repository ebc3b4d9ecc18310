/*
 * Drives VornSerialPosix without hardware, using a pseudo-terminal whose other end the test holds.
 * The setters are checked on a closed driver, where they change only its record; open and config
 * carry that record to the device. What arrived there is read through a second descriptor,
 * independent of the driver's own getters. Driver calls report 0 or a code such as NotOpen, and
 * each test builds its own driver, so the order of the tests doesn't matter.
 */
#include <QtTest>

#include <QTemporaryFile>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "ptypair.h"
#include "vornserialposix.h"

// The termios driver on a pseudo-terminal: its line settings record, when
// the record reaches the device, and the device calls.
class tst_VornSerialPosix : public QObject
{
    Q_OBJECT
private slots:
    void newDriverRunsAt19200();
    void rates_data();
    void rates();
    void parityStopAndDataBits();
    void configAppliesOnlyChanges();
    void configOnClosedPortWaitsForOpen();
    void nonTerminalIsRefused();
    void openAndCloseTwice();
    void modemLinesNeedNoFlowControl();
    void exchangesBytes();

private:
    static speed_t deviceSpeed(const QString& path);
};

// Terminal settings belong to the device and not to a descriptor, so this second open sees what
// the driver has set. O_NOCTTY keeps the terminal from becoming the controlling one, and
// O_NONBLOCK keeps open from waiting for a carrier. On failure B0 is returned, which differs from
// the speeds the tests expect.
speed_t tst_VornSerialPosix::deviceSpeed(const QString& path)
{
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios tio;
    const bool read = fd >= 0 && tcgetattr(fd, &tio) == 0;
    if (fd >= 0)
        ::close(fd);
    return read ? cfgetospeed(&tio) : B0;
}

void tst_VornSerialPosix::newDriverRunsAt19200()
{
    VornSerialPosix driver;
    QCOMPARE(driver.baudRate(), 19200);
    QCOMPARE(driver.dataBits(), 8);
    QCOMPARE(driver.stopBits(), 1);
    QCOMPARE(driver.parity(), 0);
    QCOMPARE(driver.flowControl(), 0);
    QVERIFY(!driver.isOpen());
}

void tst_VornSerialPosix::rates_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("runs");
    QTest::newRow("921600") << 921600 << 921600;
    QTest::newRow("110") << 110 << 110;
    QTest::newRow("14400 has no speed code") << 14400 << 19200;
    QTest::newRow("56000") << 56000 << 19200;
    QTest::newRow("128000") << 128000 << 19200;
    QTest::newRow("256000") << 256000 << 19200;
    // termios has a code for 0, B0, but it means hanging up the line, so 0 must fall back like an
    // unknown rate.
    QTest::newRow("0") << 0 << 19200;
}

void tst_VornSerialPosix::rates()
{
    QFETCH(int, rate);
    VornSerialPosix driver;
    // Starting from 9600 tells the fallback to 19200 apart from simply keeping the old rate.
    driver.setBaudRate(9600);
    driver.setBaudRate(rate);
    QTEST(driver.baudRate(), "runs");
    QCOMPARE(VornSerialPosix::knowsRate(rate), driver.baudRate() == rate);
}

void tst_VornSerialPosix::parityStopAndDataBits()
{
    VornSerialPosix driver;
    // Going 2, 3, 2 shows that each parity replaces the one before, with no flag left over from
    // it.
    driver.setParity(2);
    driver.setParity(3);
    QCOMPARE(driver.parity(), 3);
    driver.setParity(2);
    QCOMPARE(driver.parity(), 2);
    // An unsupported parity keeps the current one, while the unsupported stop bits, data bits and
    // flow control below fall back to 1, 8 and 0.
    driver.setParity(5);
    QCOMPARE(driver.parity(), 2);
    driver.setStopBits(2);
    QCOMPARE(driver.stopBits(), 2);
    driver.setStopBits(3);
    QCOMPARE(driver.stopBits(), 1);
    driver.setDataBits(7);
    QCOMPARE(driver.dataBits(), 7);
    driver.setDataBits(9);
    QCOMPARE(driver.dataBits(), 8);
    driver.setFlowControl(2);
    QCOMPARE(driver.flowControl(), 2);
    driver.setFlowControl(1);
    QCOMPARE(driver.flowControl(), 1);
    driver.setFlowControl(7);
    QCOMPARE(driver.flowControl(), 0);
}

void tst_VornSerialPosix::configAppliesOnlyChanges()
{
    PtyPair pty;
    QVERIFY(pty.isValid());
    VornSerialPosix driver;
    QVERIFY(driver.open(pty.slavePath().toLocal8Bit().constData()));
    // A new driver already has these values, so nothing differs and the call still reports
    // success.
    QCOMPARE(driver.config(19200, 8, 1, 0, 0), 0);
    QCOMPARE(driver.config(38400, 8, 1, 0, 0), 0);
    QCOMPARE(deviceSpeed(pty.slavePath()), speed_t(B38400));
    QCOMPARE(driver.apply(), 0);
}

void tst_VornSerialPosix::configOnClosedPortWaitsForOpen()
{
    PtyPair pty;
    VornSerialPosix driver;
    // NotOpen does not mean that the values were dropped: they stay in the record, and the open
    // below sends 57600 to the device.
    QCOMPARE(driver.config(57600, 8, 1, 0, 0), int(VornSerialInterface::NotOpen));
    QCOMPARE(driver.apply(), int(VornSerialInterface::NotOpen));
    QVERIFY(driver.open(pty.slavePath().toLocal8Bit().constData()));
    QCOMPARE(deviceSpeed(pty.slavePath()), speed_t(B57600));
}

void tst_VornSerialPosix::nonTerminalIsRefused()
{
    QTemporaryFile file;
    // Opening creates the file and gives it its name. The path can then be opened, so the refusal
    // comes from its not being a terminal.
    QVERIFY(file.open());
    VornSerialPosix driver;
    QVERIFY(!driver.open(file.fileName().toLocal8Bit().constData()));
    QVERIFY(!driver.isOpen());
    QVERIFY(!driver.open("/nonexistent/tty"));
}

void tst_VornSerialPosix::openAndCloseTwice()
{
    PtyPair pty;
    VornSerialPosix driver;
    QVERIFY(driver.open(pty.slavePath().toLocal8Bit().constData()));
    // An open driver answers true without looking at the path, so this call neither fails nor
    // replaces the port.
    QVERIFY(driver.open("/nonexistent/tty"));
    QCOMPARE(driver.close(), 0);
    QCOMPARE(driver.close(), int(VornSerialInterface::NotOpen));
    QCOMPARE(driver.clear(), int(VornSerialInterface::NotOpen));
    QCOMPARE(driver.drain(), int(VornSerialInterface::NotOpen));
}

void tst_VornSerialPosix::modemLinesNeedNoFlowControl()
{
    PtyPair pty;
    VornSerialPosix driver;
    QCOMPARE(driver.setRts(), int(VornSerialInterface::NotOpen));
    driver.setFlowControl(1);
    QCOMPARE(driver.clearDtr(), int(VornSerialInterface::NotOpen));
    QVERIFY(driver.open(pty.slavePath().toLocal8Bit().constData()));
    // The pseudo-terminal has no modem lines to switch, so the call gets past the open check and
    // fails at the device. Flow control 1 does not stop it earlier.
    QCOMPARE(driver.setRts(), int(VornSerialInterface::LinesRefused));
    QCOMPARE(driver.setRtsDtr(), int(VornSerialInterface::LinesRefused));
}

void tst_VornSerialPosix::exchangesBytes()
{
    PtyPair pty;
    VornSerialPosix driver;
    QVERIFY(driver.open(pty.slavePath().toLocal8Bit().constData()));
    char buffer[16];
    // A zero length and an empty line both give 0, so 0 bytes is not an error and the read does
    // not wait.
    QCOMPARE(driver.read(buffer, 0), 0);
    QCOMPARE(driver.read(buffer, sizeof buffer), 0);
    QCOMPARE(driver.write("abc", 3), 3);
    QCOMPARE(driver.drain(), 0);
    QCOMPARE(pty.readMaster(3, 2000), QByteArray("abc"));
    QVERIFY(pty.writeMaster("\x80\xff"));
    QByteArray received;
    // The macro evaluates its expression again on each try, so the bytes are added to what came
    // before. qMax matters because a negative length makes QByteArray look for a terminating zero,
    // which buffer may not have.
    QTRY_VERIFY((received += QByteArray(buffer, qMax(0, driver.read(buffer, sizeof buffer)))).size() >= 2);
    // 0x80 and 0xff would be altered by a terminal that strips the eighth bit or marks parity
    // errors, so this shows that bytes pass unchanged.
    QCOMPARE(received, QByteArray("\x80\xff"));
}

QTEST_GUILESS_MAIN(tst_VornSerialPosix)
#include "tst_vornserialposix.moc"
