/*
 * Tests the serial module from loading to a byte exchange. The module's api() supplies the rates,
 * port descriptions and lines. The exchange runs over a pseudo-terminal pair instead of hardware:
 * the line opens the slave end while the test reads and writes the master end.
 */
#include <QtTest>

#include "ptypair.h"
#include "vornserialportsapi.h"
#include "vornserialportsmodule.h"

// The module over Qt's serial port, opened from lib64 beside the program's
// folder on first use.
class tst_VornSerialPortsModule : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs the slots in this order, so a failed load is reported here with its reason
    // before the later tests use api() without checking it.
    void opensBesideTheProgramFolder();
    void listsTheStandardRates();
    void unknownPortIsDescribedEmpty();
    void lineExchangesBytes_data();
    void lineExchangesBytes();
};

void tst_VornSerialPortsModule::opensBesideTheProgramFolder()
{
    QVERIFY2(VornSerialPortsModule::api(), qPrintable(VornSerialPortsModule::failure()));
    QVERIFY(VornSerialPortsModule::failure().isEmpty());
    // Canonical paths resolve ".." and symbolic links, so two spellings of the same file compare
    // equal.
    QCOMPARE(QFileInfo(VornSerialPortsModule::path()).canonicalFilePath(),
             QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/../lib64/libVornQtSerial.so"))
                 .canonicalFilePath());
}

void tst_VornSerialPortsModule::listsTheStandardRates()
{
    const QList<qint32> rates = VornSerialPortsModule::api()->standardBaudRates();
    QVERIFY(rates.contains(9600));
    QVERIFY(rates.contains(115200));
}

void tst_VornSerialPortsModule::unknownPortIsDescribedEmpty()
{
    const VornSerialPortDescription port = VornSerialPortsModule::api()->describe(QStringLiteral("ttyNoSuchPort"));
    QVERIFY(port.portName.isEmpty());
    QVERIFY(port.systemLocation.isEmpty());
    QCOMPARE(port.vendorIdentifier, quint16(0));
}

void tst_VornSerialPortsModule::lineExchangesBytes_data()
{
    QTest::addColumn<qint32>("baudRate");
    QTest::addColumn<int>("parity");

    // The parity numbers are those of QSerialPort::Parity: 0 is none, 2 is even.
    QTest::newRow("9600, no parity") << 9600 << 0;
    QTest::newRow("115200, even parity") << 115200 << 2;
}

void tst_VornSerialPortsModule::lineExchangesBytes()
{
    QFETCH(qint32, baudRate);
    QFETCH(int, parity);

    PtyPair device;
    QVERIFY(device.isValid());
    std::unique_ptr<VornSerialLine> line = VornSerialPortsModule::api()->newLine(device.slavePath());
    // Configured while still closed: QSerialPort keeps the settings and applies them on opening.
    QVERIFY(line->configure(baudRate, 8, 1, parity, 0));
    QVERIFY2(line->open(), qPrintable(line->errorString()));
    QVERIFY(line->isOpen());

    // The explicit length counts four letters and two bytes above 0x7F, which show that the line
    // passes all eight bits.
    QCOMPARE(line->write(QByteArray("ping\x80\xff", 6)), qint64(6));
    QVERIFY(line->waitForBytesWritten(1000));
    QCOMPARE(device.readMaster(6, 2000), QByteArray("ping\x80\xff", 6));

    QVERIFY(device.writeMaster("pong"));
    QByteArray got;
    char chunk[16];
    // The answer may arrive in pieces, so reading goes on until four bytes are there. Twenty waits
    // of 100 ms bound it to about two seconds.
    for (int i = 0; i < 20 && got.size() < 4; ++i) {
        if (line->bytesAvailable() > 0 || line->waitForReadyRead(100)) {
            const qint64 n = line->read(chunk, sizeof chunk);
            QVERIFY(n >= 0);
            got.append(chunk, int(n));
        }
    }
    QCOMPARE(got, QByteArray("pong"));
    line->close();
    QVERIFY(!line->isOpen());
}

QTEST_GUILESS_MAIN(tst_VornSerialPortsModule)
#include "tst_vornserialportsmodule.moc"
