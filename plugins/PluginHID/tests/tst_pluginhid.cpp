/*
 * Runs script code in a post's engine and compares its results, turned to text, with expected
 * strings. The fake's environment is set before the post starts; each test then gets a new object
 * h and an array got that gathers what readyRead delivers. What reached the library is read from
 * the journal file. Effects of the worker's thread have to be waited for, while direct calls can
 * be checked at once.
 */
#include <QtTest>

#include <QScriptEngine>

#include "posthost.h"

// HID objects of a post's script over the fake hidapi in ../lib64 beside
// the program folder, where an installation puts the library: the device
// map, opens and their results, reports in and out as the fake's journal
// records them, and the refusals of bad arguments.
class tst_PluginHid : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void pluginAndBinding();
    void enumerateMap();
    void enumerateFilters_data();
    void enumerateFilters();
    void opens_data();
    void opens();
    void secondOpenIsRefused();
    void inputReportsArriveWhole();
    void splitOfTheFiveBytePrefix_data();
    void splitOfTheFiveBytePrefix();
    void queuedAndDirectWrites();
    void badData_data();
    void badData();
    void featureReports();
    void trimmedStrings();
    void readTimeouts();
    void withoutDevice_data();
    void withoutDevice();
    void closeLetsTheNextOpenIn();
    void haltEndsALoopThatWasSetBlocking();

private:
    QString run(const QString& code);
    QStringList journal() const;
    bool waitForJournal(const QString& line);

    PostHost m_host;
    VornPost* m_post = nullptr;
    QTemporaryDir m_dir;
};

void tst_PluginHid::initTestCase()
{
    // Devices a and b share their ids and differ in interface, and b is busy. The blanks and the
    // tab around some texts are for the trimming tests. Devices c1 to c4 have one report each, so
    // no row of the split test depends on input that another row has taken.
    const QByteArray script =
        "device|0x1234|0x5678|0|/dev/hidraw-a|SN-A| Acme \t|  Widget  |0x0100|free\n"
        "device|0x1234|0x5678|1|/dev/hidraw-b|SN-B|Acme|Widget|0x0100|busy\n"
        "device|0x0C2E|0x0001|0|/dev/hidraw-c|SN-C|Scanner Co|Scanner|0x0200|free\n"
        "device|0x001A|0x0002|2|/dev/hidraw-d|SN-D|Tiny|Thing|3|free\n"
        "device|0x4444|0x0001|0|/dev/hidraw-e|SN-E|Keys|Pad|1|free\n"
        "device|0x0C2E|0x0011|0|/dev/hidraw-c1|S1|Scanner Co|Scanner|1|free\n"
        "device|0x0C2E|0x0012|0|/dev/hidraw-c2|S2|Scanner Co|Scanner|1|free\n"
        "device|0x0C2E|0x0013|0|/dev/hidraw-c3|S3|Scanner Co|Scanner|1|free\n"
        "device|0x0C2E|0x0014|0|/dev/hidraw-c4|S4|Scanner Co|Scanner|1|free\n"
        "input|/dev/hidraw-e|0100FF0002\n"
        "input|/dev/hidraw-e|00\n"
        "input|/dev/hidraw-c1|0102030405AABB\n"
        "input|/dev/hidraw-c2|0102030405\n"
        "input|/dev/hidraw-c3|01020304\n"
        "input|/dev/hidraw-c4|0102030405AABB\n"
        "feature|/dev/hidraw-d|0011223344\n"
        "error|/dev/hidraw-d|  device gone \n";
    QFile file(m_dir.filePath(QStringLiteral("devices")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(script);
    file.close();
    // Both variables have to be set before the first HID object exists, because the fake reads the
    // script in hid_init.
    qputenv("FAKE_HIDAPI_SCRIPT", file.fileName().toLocal8Bit());
    qputenv("FAKE_HIDAPI_JOURNAL", m_dir.filePath(QStringLiteral("journal")).toLocal8Bit());
    QVERIFY(m_host.startServer());
    m_post = m_host.startPost(QStringLiteral("p1"), "var plugin = post.loadPlugin('PluginHID');\n");
    QVERIFY(m_post);
}

void tst_PluginHid::cleanupTestCase()
{
    m_host.stop();
}

void tst_PluginHid::init()
{
    // The fake opens the journal anew for each line, so the file can be removed between tests, and
    // each test then searches its own lines.
    QFile::remove(m_dir.filePath(QStringLiteral("journal")));
    // A report delivered as a string would show up with the prefix "text ", so the comparisons
    // check the type as well as the bytes.
    run(QStringLiteral("var h = new HID(); var got = [];"
                       "h.readyRead.connect(function (d) { got.push(typeof d == 'object' ? d.toHex() : 'text ' + d); });"));
    // Marked after the object is made, so that messages from its construction do not satisfy a
    // later log check.
    m_host.markLog();
}

void tst_PluginHid::cleanup()
{
    // Closing comes first, so the device is released at once; deleteLater() waits for the event
    // loop.
    run(QStringLiteral("h.close(); h.deleteLater(); h = null;"));
}

// When the script throws, evaluate() returns the error, so its text appears as the actual value in
// the failed comparison. Clearing the exception keeps it from reaching the next run.
QString tst_PluginHid::run(const QString& code)
{
    QScriptEngine* engine = m_post->scriptEngine();
    const QScriptValue value = engine->evaluate(code);
    engine->clearExceptions();
    return value.toString();
}

QStringList tst_PluginHid::journal() const
{
    QFile file(m_dir.filePath(QStringLiteral("journal")));
    // No file means that nothing has been journalled since init(), which is an empty list and not
    // a failure.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool tst_PluginHid::waitForJournal(const QString& line)
{
    // Reads the file again while the event loop runs and returns as soon as the line is there; 20
    // seconds is only the limit.
    return QTest::qWaitFor([&] { return journal().contains(line); }, 20000);
}

void tst_PluginHid::pluginAndBinding()
{
    // The closing "HID1" is the function's name followed by its length, its declared number of
    // arguments.
    QCOMPARE(run(QStringLiteral("plugin.objectName + ' ' + plugin.objects() + ' ' + HID.name + HID.length")),
             QStringLiteral("pluginHID HID HID1"));
    QCOMPARE(run(QStringLiteral("[h.objectName, new HID('scanner').objectName, h.libLoad, h.libInit, h.stringMode,"
                                " h.isOpen].join()")),
             QStringLiteral("hid,scanner,true,true,false,false"));
}

void tst_PluginHid::enumerateMap()
{
    // The map is an object with the keys 0 to 8 and a length, one key for each device of the
    // script. Sorting as text puts the digits before "length".
    QCOMPARE(run(QStringLiteral("var m = h.enumerate(); m.length + ' ' + Object.keys(m).sort().join()")),
             QStringLiteral("9 0,1,2,3,4,5,6,7,8,length"));
    // 0x1234 is 4660, 0x5678 is 22136 and 0x0100 is 256; the names arrive without the blanks of
    // the script.
    QCOMPARE(run(QStringLiteral("var d = h.enumerate()[0]; [d.vid, d.vid_hex, d.pid, d.pid_hex, d.path, d.serial,"
                                " d.manufacturer, d.product, d.release, d.interface, d.busy].join('|')")),
             QStringLiteral("4660|0x1234|22136|0x5678|/dev/hidraw-a|SN-A|Acme|Widget|256|0|false"));
    // The hex texts are padded to four digits: 0x1A becomes 0x001A and 2 becomes 0x0002.
    QCOMPARE(run(QStringLiteral("var m = h.enumerate(); [m[1].busy, m[3].vid_hex, m[3].pid_hex].join()")),
             QStringLiteral("true,0x001A,0x0002"));
    // The close line shows that enumerate() opens a free device and lets it go again. A busy one
    // refuses the open, which the fake does not journal.
    QVERIFY(waitForJournal(QStringLiteral("close /dev/hidraw-a")));
    QVERIFY(!journal().contains(QStringLiteral("open /dev/hidraw-b")));
}

void tst_PluginHid::enumerateFilters_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("paths");
    QTest::newRow("all") << "h.enumerate().length" << "9";
    QTest::newRow("vendor") << "h.enumerate(0x1234)" << "/dev/hidraw-a,/dev/hidraw-b";
    QTest::newRow("vendor and product") << "h.enumerate(0x0C2E, 1)" << "/dev/hidraw-c";
    QTest::newRow("none") << "h.enumerate(0x9999)" << "";
}

void tst_PluginHid::enumerateFilters()
{
    QFETCH(QString, call);
    QFETCH(QString, paths);
    // A call ending in ".length" already gives its answer; for the others the paths are joined, so
    // an empty map gives an empty text.
    const QString listed = call.endsWith(QLatin1String(".length"))
        ? run(call)
        : run(QStringLiteral("var m = %1, p = []; for (var i = 0; i < m.length; ++i) p.push(m[i].path); p.join()")
                  .arg(call));
    QCOMPARE(listed, paths);
}

void tst_PluginHid::opens_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("state");
    // The state is the call's result, isOpen and the two ids in decimal: 0x1234 and 0x5678 read
    // 4660 and 22136. A failed open leaves both ids at 0.
    QTest::newRow("by interface") << "h.open(0x1234, 0x5678, 0)" << "true,true,4660,22136";
    QTest::newRow("busy interface") << "h.open(0x1234, 0x5678, 1)" << "false,false,0,0";
    QTest::newRow("no such interface") << "h.open(0x1234, 0x5678, 7)" << "false,false,0,0";
    QTest::newRow("by serial") << "h.open(0x0C2E, 1, 'SN-C')" << "true,true,3118,1";
    QTest::newRow("wrong serial") << "h.open(0x0C2E, 1, 'SN-X')" << "false,false,0,0";
    QTest::newRow("first with the ids") << "h.open(0x001A, 2)" << "true,true,26,2";
    // An open by path succeeds but sets no ids, so both stay 0.
    QTest::newRow("by path") << "h.open_path('/dev/hidraw-d')" << "true,true,0,0";
    QTest::newRow("missing path") << "h.open_path('/dev/nothing')" << "false,false,0,0";
}

void tst_PluginHid::opens()
{
    QFETCH(QString, call);
    QFETCH(QString, state);
    // Array elements are evaluated from left to right, so the open has run before the properties
    // are read.
    QCOMPARE(run(QStringLiteral("[%1, h.isOpen, h.vendor_id, h.product_id].join()").arg(call)), state);
}

void tst_PluginHid::secondOpenIsRefused()
{
    QCOMPARE(run(QStringLiteral("h.open_path('/dev/hidraw-d')")), QStringLiteral("true"));
    // The id is still the 0 of the open by path: the refused call has not stored its 0x1234.
    QCOMPARE(run(QStringLiteral("h.open(0x1234, 0x5678, 0) + ',' + h.vendor_id")), QStringLiteral("false,0"));
    QVERIFY(m_host.logHas(QStringLiteral("перед открытием необходимо закрыть устройство")));
    QVERIFY(!journal().contains(QStringLiteral("open /dev/hidraw-a")));
}

// A report is binary: its zero bytes are data, not the end of a text.
void tst_PluginHid::inputReportsArriveWhole()
{
    QCOMPARE(run(QStringLiteral("h.open(0x4444, 1, 0)")), QStringLiteral("true"));
    // Two reports make two elements. The second is a single zero byte, which must not pass for an
    // empty report. Delivery goes through queued signals, so the check is repeated while events
    // are processed.
    QTRY_COMPARE_WITH_TIMEOUT(run(QStringLiteral("got.join()")), QStringLiteral("0x01 0x00 0xFF 0x00 0x02,0x00"), 20000);
}

// The first five bytes are delivered apart from the rest when the device was opened with vendor id
// 0x0C2E. Exactly five bytes give a second, empty delivery, hence the trailing comma; four stay
// whole. Opened by path, the object has no vendor id and seven bytes arrive in one piece.
void tst_PluginHid::splitOfTheFiveBytePrefix_data()
{
    QTest::addColumn<QString>("open");
    QTest::addColumn<QString>("delivered");
    QTest::newRow("longer") << "h.open(0x0C2E, 0x11, 0)" << "0x01 0x02 0x03 0x04 0x05,0xAA 0xBB";
    QTest::newRow("exactly five") << "h.open(0x0C2E, 0x12, 0)" << "0x01 0x02 0x03 0x04 0x05,";
    QTest::newRow("four") << "h.open(0x0C2E, 0x13, 0)" << "0x01 0x02 0x03 0x04";
    QTest::newRow("opened by path") << "h.open_path('/dev/hidraw-c4')" << "0x01 0x02 0x03 0x04 0x05 0xAA 0xBB";
}

void tst_PluginHid::splitOfTheFiveBytePrefix()
{
    QFETCH(QString, open);
    QFETCH(QString, delivered);
    QCOMPARE(run(open), QStringLiteral("true"));
    // Commas separate the deliveries, so one comma means two pieces, even if the second is empty.
    // Waiting for the count first keeps the comparison from seeing only the first piece.
    const int pieces = delivered.count(QLatin1Char(',')) + 1;
    QTRY_COMPARE_WITH_TIMEOUT(run(QStringLiteral("got.length")).toInt(), pieces, 20000);
    QCOMPARE(run(QStringLiteral("got.join()")), delivered);
}

void tst_PluginHid::queuedAndDirectWrites()
{
    QCOMPARE(run(QStringLiteral("h.open_path('/dev/hidraw-d')")), QStringLiteral("true"));
    // write() answers 0 for data it has queued, not a byte count; the worker passes the bytes on
    // later, so the journal has to be waited for.
    QCOMPARE(run(QStringLiteral("var b = new ByteArray(); b.append('\\x02\\x00\\x41'); h.write(b)")),
             QStringLiteral("0"));
    QVERIFY(waitForJournal(QStringLiteral("write /dev/hidraw-d 020041")));
    // write_raw() calls the library directly: it returns the 4 bytes written, and the journal line
    // is there at once.
    QCOMPARE(run(QStringLiteral("h.write_raw([3, 0, 255, 16])")), QStringLiteral("4"));
    QVERIFY(journal().contains(QStringLiteral("write /dev/hidraw-d 0300FF10")));
    // The script never asked for this, so the plug-in itself makes the device non-blocking.
    QVERIFY(journal().contains(QStringLiteral("nonblocking /dev/hidraw-d 1")));
}

// The codes depend on the call and on the kind of value: empty data is -5 for the queued write but
// -3 for the direct one, and a bool is -4 where an unsupported object is -3.
void tst_PluginHid::badData_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("logged");
    const QString empty = QStringLiteral("массив имеет нулевую длинну");
    QTest::newRow("queued empty") << "h.write(new ByteArray())" << "-5" << empty;
    QTest::newRow("direct empty") << "h.write_raw([])" << "-3" << empty;
    QTest::newRow("feature empty") << "h.send_feature_report(new ByteArray())" << "-3" << empty;
    QTest::newRow("unsupported value") << "h.write(true)" << "-4" << "тип данных 'bool' (1) не поддерживается";
    QTest::newRow("unsupported object") << "h.write(plugin)" << "-3"
                                        << "тип данных 'PluginHID' (pluginHID) не поддерживается";
}

void tst_PluginHid::badData()
{
    QFETCH(QString, call);
    QFETCH(QString, result);
    QFETCH(QString, logged);
    // Without an open device the writes would answer -2, and the data would not be what is tested.
    QCOMPARE(run(QStringLiteral("h.open_path('/dev/hidraw-d')")), QStringLiteral("true"));
    QCOMPARE(run(call), result);
    QVERIFY2(m_host.logHas(logged), qPrintable(m_host.logSince()));
}

void tst_PluginHid::featureReports()
{
    QCOMPARE(run(QStringLiteral("h.open_path('/dev/hidraw-d')")), QStringLiteral("true"));
    // A script's \x escape takes exactly two digits, so this is the byte 05 followed by "A" and
    // "B": three bytes, 054142.
    QCOMPARE(run(QStringLiteral("h.send_feature_report('\\x05AB')")), QStringLiteral("3"));
    QVERIFY(journal().contains(QStringLiteral("feature /dev/hidraw-d 054142")));
    // The leading zero byte has to survive, so the report is not handled as text that ends at a
    // zero.
    QCOMPARE(run(QStringLiteral("h.get_feature_report().toHex()")), QStringLiteral("0x00 0x11 0x22 0x33 0x44"));
}

void tst_PluginHid::trimmedStrings()
{
    QCOMPARE(run(QStringLiteral("h.open(0x1234, 0x5678, 0)")), QStringLiteral("true"));
    // Only the ends are trimmed: the blanks before "Widget" in the indexed string belong to the
    // product name and stay. A device without an error text gives code 0 and an empty string.
    QCOMPARE(run(QStringLiteral("[h.get_manufacturer(), h.get_product(), h.get_serial_number(),"
                                " h.get_indexed_string(4), h.getLastError(), h.getLastErrorString() === ''].join('|')")),
             QStringLiteral("Acme|Widget|SN-A|string 4 of   Widget|0|true"));
    run(QStringLiteral("h.close()"));
    // The open succeeds, yet the error text scripted for this device makes the code -1.
    QCOMPARE(run(QStringLiteral("h.open_path('/dev/hidraw-d') + '|' + h.getLastError() + '|' + h.getLastErrorString()")),
             QStringLiteral("true|-1|device gone"));
}

void tst_PluginHid::readTimeouts()
{
    QCOMPARE(run(QStringLiteral("h.open_path('/dev/hidraw-d')")), QStringLiteral("true"));
    // 5001 is refused before the library is called, as the missing journal line shows; 5000 and -1
    // are passed on.
    QCOMPARE(run(QStringLiteral("h.read_timeout(5001)")), QStringLiteral("-4"));
    QVERIFY(m_host.logHas(QStringLiteral("аргумент может иметь значения 0-5000 ms")));
    QVERIFY(!journal().contains(QStringLiteral("read_timeout /dev/hidraw-d 5001")));
    // This device has no input, so each read gives 0. The plain read() returns as well, because
    // the open made the device non-blocking.
    QCOMPARE(run(QStringLiteral("[h.read_timeout(5000), h.read_timeout(-1), h.read()].join()")), QStringLiteral("0,0,0"));
    QVERIFY(journal().contains(QStringLiteral("read_timeout /dev/hidraw-d 5000")));
    QVERIFY(journal().contains(QStringLiteral("read_timeout /dev/hidraw-d -1")));
}

// Calls that return a number answer -2, get_product() gives an empty string, and close() still
// counts as success.
void tst_PluginHid::withoutDevice_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("result");
    QTest::newRow("read") << "h.read()" << "-2";
    QTest::newRow("read_timeout") << "h.read_timeout(10)" << "-2";
    QTest::newRow("feature") << "h.get_feature_report()" << "-2";
    QTest::newRow("write") << "h.write([1])" << "-2";
    QTest::newRow("write_raw") << "h.write_raw([1])" << "-2";
    QTest::newRow("set_nonblocking") << "h.set_nonblocking(1)" << "-2";
    QTest::newRow("product") << "h.get_product() === ''" << "true";
    QTest::newRow("error text") << "h.getLastErrorString()" << "устройство не открыто";
    QTest::newRow("close") << "h.close()" << "true";
}

void tst_PluginHid::withoutDevice()
{
    QFETCH(QString, call);
    QFETCH(QString, result);
    QCOMPARE(run(call), result);
    QVERIFY(m_host.logHas(QStringLiteral("устройство не открыто")));
    // A new mark separates the message of the tested call from what follows: getLastError() has to
    // return -2 without logging anything.
    m_host.markLog();
    QCOMPARE(run(QStringLiteral("h.getLastError()")), QStringLiteral("-2"));
    QVERIFY(!m_host.logHas(QStringLiteral("устройство не открыто")));
}

void tst_PluginHid::closeLetsTheNextOpenIn()
{
    QCOMPARE(run(QStringLiteral("h.open(0x1234, 0x5678, 0)")), QStringLiteral("true"));
    // Evaluated in order: close() resets isOpen and the vendor id, and the same object then opens
    // another device.
    QCOMPARE(run(QStringLiteral("[h.close(), h.isOpen, h.vendor_id, h.open_path('/dev/hidraw-d')].join()")),
             QStringLiteral("true,false,0,true"));
    QVERIFY(journal().contains(QStringLiteral("close /dev/hidraw-a")));
}

// A script may set the device blocking; the loop's reads still come back,
// so closing never waits for a report that does not come.
void tst_PluginHid::haltEndsALoopThatWasSetBlocking()
{
    // The device has no input, so a blocking hid_read in the worker's loop would wait in the fake
    // for good and close() could not end the loop normally.
    QCOMPARE(run(QStringLiteral("h.open_path('/dev/hidraw-d')")), QStringLiteral("true"));
    QCOMPARE(run(QStringLiteral("h.set_nonblocking(0)")), QStringLiteral("0"));
    QCOMPARE(run(QStringLiteral("h.close() + ',' + h.isOpen")), QStringLiteral("true,false"));
    // The word means "forcibly"; its absence from the log shows that the loop ended by itself.
    QVERIFY(!m_host.logHas(QStringLiteral("принудительно")));
}

VORN_POST_TEST_MAIN(tst_PluginHid)
#include "tst_pluginhid.moc"
