/*
 * Runs the relay between a played device and a WebSocket client, feeds it frames with chosen times
 * and counts, and checks which frames the client receives. Frames pass from KepFrameMaker through
 * m_device or a datagram to the relay, and come back decoded by m_client. The helpers turn
 * received frames into plain lists of counts or milliseconds that compare directly with expected
 * ones. A frame must be later than the last one handed over by more than the interval, so the
 * times in the streams decide the outcome, not the speed of the machine.
 */
#include <QProcess>
#include <QUdpSocket>
#include <QtTest>

#include "relaytestcase.h"
#include "kepframemaker.h"

namespace {

// A frame takes 56 bytes plus 8 for each count, two samples of 4 bytes: count 0 gives 56 bytes,
// count 13000 gives 104056.
KepFrameMaker kind2(int count, int ms)
{
    KepFrameMaker maker;
    maker.count = count;
    return maker.after(ms);
}

QVector<int> countsOf(const QVector<RelayFrame>& frames)
{
    QVector<int> counts;
    for (const RelayFrame& frame : frames)
        counts << frame.count;
    return counts;
}

// Undoes after(): a frame 2 s past the maker's default second with 500000000 ns gives 2500. The
// default's own nanoseconds are not subtracted, and the division drops what is under a
// millisecond.
QVector<int> millisecondsOf(const QVector<RelayFrame>& frames)
{
    const KepFrameMaker origin;
    QVector<int> ms;
    for (const RelayFrame& frame : frames)
        ms << int((qint64(frame.seconds) - origin.seconds) * 1000 + frame.nanoseconds / 1000000);
    return ms;
}

// What the device has sent before it goes.
enum class Before { Nothing, Frames, FramesAndQuiet };

// A fixed receive buffer of 262144 bytes, as the kernel doubles it.
constexpr qint64 fixedReceiveBuffer = 2 * 262144;

// A file that cannot be opened reads as empty, which the caller takes as no tuning. Trimming drops
// the final newline, so the text can be compared with "1".
QByteArray readProcFile(const char* path)
{
    QFile file{QString::fromLatin1(path)};
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
}

// The kernel grows the receive buffers it was not told the size of.
bool kernelTunesReceiveBuffers()
{
    // The file holds the least, default and largest size parted by tabs, which simplified() turns
    // into single spaces. With a largest size of 6291456 the test can run; at 524288 or less the
    // buffer could never pass the mark.
    const QList<QByteArray> limits = readProcFile("/proc/sys/net/ipv4/tcp_rmem").simplified().split(' ');
    return readProcFile("/proc/sys/net/ipv4/tcp_moderate_rcvbuf") == "1" && limits.size() == 3
        && limits.last().toLongLong() > fixedReceiveBuffer;
}

// The receive buffer of the relay's connection to the device, as ss shows
// it; 0 when there is none.
qint64 relayReceiveBuffer()
{
    // Filtering by destination picks the relay's end of the link; the device's end, on the same
    // machine, has this address as its source.
    const QString device = QStringLiteral("%1:%2").arg(QLatin1String(RelayTree::deviceAddress)).arg(RelayTree::port);
    QProcess ss;
    ss.start(QStringLiteral("ss"), {QStringLiteral("-tmnH"), QStringLiteral("dst"), device});
    if (!ss.waitForFinished(10000))
        return 0;
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("\\brb(\\d+)")).match(QString::fromLatin1(ss.readAllStandardOutput()));
    return match.hasMatch() ? match.captured(1).toLongLong() : 0;
}

} // namespace

// Lets Before be the type of a test data column; QFETCH and addColumn need it.
Q_DECLARE_METATYPE(Before)

class tst_RelayFrames : public RelayTestCase
{
    Q_OBJECT
private slots:
    void handsGoldenFramesOver_data();
    void handsGoldenFramesOver();
    void takesAShortFrameAfterALongOne();
    void pacesByTheFramesTime_data();
    void pacesByTheFramesTime();
    void handsKind1FramesOverAsATable();
    void letsTheKernelSizeTheDeviceWindow();
    void closesClientsAndListenerWhenTheDeviceGoes_data();
    void closesClientsAndListenerWhenTheDeviceGoes();
    void waitsForADeviceThatIsAway();
    void relaysDatagrams();
    void playsARecordingBack();
};

// Each stream opens with a frame that only sets the clock, so its count 0 is missing from the
// expected list. In the first row 13001 is missing too: 13000 is the largest count handed over,
// and the frames after the refused one must still be found.
void tst_RelayFrames::handsGoldenFramesOver_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QVector<int>>("counts");
    const QByteArray first = kind2(0, 0).make();
    const QByteArray last = kind2(1, 1000).make();
    QTest::newRow("count 0, 13000 and 13001")
        << first + kind2(13000, 10).make() + kind2(13001, 20).make() + kind2(0, 30).make() + last
        << QVector<int>{13000, 0, 1};
    // The length 12 is that of the literal and has to change with it.
    QTest::newRow("garbage before the marker")
        << QByteArray("\x78\x56\x34\x12\x09 noise ", 12) + first + QByteArray(7, '\x78') + kind2(3, 10).make() + last
        << QVector<int>{3, 1};
    QTest::newRow("back to back") << first + kind2(1, 10).make() + kind2(2, 20).make() + kind2(3, 30).make() + last
                                  << QVector<int>{1, 2, 3, 1};
    QTest::newRow("two bytes after each frame")
        << first + "\xA5\xA5" + kind2(1, 10).make() + "\xA5\xA5" + kind2(2, 20).make() + "\xA5\xA5" + last
        << QVector<int>{1, 2, 1};
}

// The first frame of a stream sets the clock and is not handed over; every
// later one is, at an interval of 2 ms and frames 10 ms apart.
void tst_RelayFrames::handsGoldenFramesOver()
{
    QFETCH(QByteArray, stream);
    QFETCH(QVector<int>, counts);
    startConnected({QStringLiteral("-interval_ms=2")});
    QVERIFY(m_device->send(stream));
    QVERIFY2(m_client->waitForMessages(counts.size()), qPrintable(m_tree->output()));
    // The frame at 1000 ms is the last in the stream, so once it is here, a frame wrongly handed
    // over before it would already be in the list.
    QCOMPARE(countsOf(m_client->frames()), counts);
    const RelayFrame last = m_client->frames().last();
    QCOMPARE(last.samples.size(), 2 * last.count);
    if (last.count > 0)
        QCOMPARE(last.samples.first(), qint64(1));
}

// Short frames come on their own after the long one, 20 ms apart (a pause
// of 250 ms would free the buffer and start the stream anew).
void tst_RelayFrames::takesAShortFrameAfterALongOne()
{
    startConnected({QStringLiteral("-interval_ms=2")});
    QVERIFY(m_device->send(kind2(0, 0).make() + kind2(13000, 10).make()));
    QVERIFY(m_client->waitForMessages(1));
    // Declared before the timer, so it outlives the timer whose callback holds a reference to it.
    int sent = 0;
    QTimer shortFrames;
    connect(&shortFrames, &QTimer::timeout, this, [this, &sent] { m_device->send(kind2(0, 20 * ++sent).make()); });
    shortFrames.start(20);
    // A relay still waiting for the long frame's size would need 1859 short frames, about 37 s at
    // this pace.
    QVERIFY2(m_client->waitForMessages(2), "56-byte frames waited for 104056 bytes to arrive");
    QCOMPARE(m_client->frames().last().count, 0);
}

void tst_RelayFrames::pacesByTheFramesTime_data()
{
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QVector<int>>("times");
    QTest::addColumn<QVector<int>>("handedOver");
    // At the default 50 ms, 50 is not more than 50 past the clock set by 0, while 51 is. The clock
    // then stands at 51, so 100 is held at a distance of 49 and 102 passes at 51.
    QTest::newRow("50 ms later is held, 51 ms is handed over")
        << QStringList() << QVector<int>{0, 50, 51, 100, 102} << QVector<int>{51, 102};
    QTest::newRow("ims 100") << QStringList{"ims 100"} << QVector<int>{0, 60, 120, 180, 240} << QVector<int>{120, 240};
    // With 50 ms still in force only 60 passes. An interval of 1 would let 30 and 90 through as
    // well, and one of 60001 would hold 60 back.
    QTest::newRow("ims out of bounds is ignored")
        << QStringList{"ims 1", "ims 60001", "ims x"} << QVector<int>{0, 30, 60, 90} << QVector<int>{60};
}

void tst_RelayFrames::pacesByTheFramesTime()
{
    QFETCH(QStringList, commands);
    QFETCH(QVector<int>, times);
    QFETCH(QVector<int>, handedOver);
    startConnected();
    for (const QString& command : commands)
        m_client->send(command);
    // Command and frames travel over different connections with no order between them, so the new
    // interval must show in the output before the frames are sent.
    if (!commands.isEmpty() && commands.first() == QLatin1String("ims 100"))
        QVERIFY(m_tree->waitForOutput(QStringLiteral("100 ms")));
    QByteArray stream;
    for (const int ms : times)
        stream += kind2(0, ms).make();
    // A last frame far later shows that nothing between was held back.
    stream += kind2(0, 100000).make();
    QVERIFY(m_device->send(stream));
    QVERIFY2(m_client->waitForMessages(handedOver.size() + 1), qPrintable(m_tree->output()));
    QCOMPARE(millisecondsOf(m_client->frames()), handedOver + QVector<int>{100000});
    QCOMPARE(m_tree->count(QStringLiteral("runCmd")), commands.contains(QStringLiteral("ims 100")) ? 1 : 0);
}

// A table keeps the latest frame of each channel: channel 1 at 10 ms replaces the one at 0, and
// channel 2 stays at 0. The frame at 60 ms sends these two as one message, and the frame at 1000
// ms sends the table holding only channel 2 at 60. Channel 3 remains in a table that nothing makes
// due, hence two messages with three frames.
void tst_RelayFrames::handsKind1FramesOverAsATable()
{
    startConnected();
    QByteArray stream;
    for (const auto& [channel, ms] : QVector<QPair<int, int>>{{1, 0}, {2, 0}, {1, 10}, {2, 60}, {3, 1000}}) {
        KepFrameMaker maker;
        maker.kind = 1;
        maker.count = 2;
        maker.channel = qint8(channel);
        stream += maker.after(ms).make();
    }
    QVERIFY(m_device->send(stream));
    // The frame at 60 ms makes the first table due and opens the next one.
    QVERIFY(m_client->waitForMessages(2));
    const QVector<RelayFrame> frames = m_client->frames();
    QCOMPARE(frames.size(), 3);
    QCOMPARE(frames.at(0).channel, 1);
    QCOMPARE(frames.at(1).channel, 2);
    QCOMPARE(frames.at(2).channel, 2);
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    QCOMPARE(millisecondsOf(frames), (QVector<int>{10, 0, 60}));
    QCOMPARE(frames.at(2).samples, (QVector<qint64>{1, 2, 3, 4}));
}

// A device at full speed for a while: the window it may fill grows past
// what a fixed receive buffer would hold it at.
void tst_RelayFrames::letsTheKernelSizeTheDeviceWindow()
{
    if (!kernelTunesReceiveBuffers())
        QSKIP("the kernel does not size receive buffers here");
    startConnected();
    QByteArray block;
    for (int ms = 0; ms < 64; ++ms)
        block += kind2(1000, ms).make();
    qint64 largest = 0;
    QElapsedTimer clock;
    clock.start();
    // Eight blocks of 64 frames, about 4 MB, stay queued so that the link does not run idle, as
    // the kernel enlarges the buffer only while data flows. The largest reading is kept because a
    // single one can be 0 when ss shows no link.
    while (largest <= fixedReceiveBuffer && clock.elapsed() < 20000) {
        while (m_device->queued() < 8 * block.size())
            QVERIFY(m_device->send(block));
        QTest::qWait(5);
        largest = qMax(largest, relayReceiveBuffer());
    }
    QVERIFY2(largest > fixedReceiveBuffer, qPrintable(QStringLiteral("receive buffer %1").arg(largest)));
}

void tst_RelayFrames::closesClientsAndListenerWhenTheDeviceGoes_data()
{
    QTest::addColumn<Before>("before");
    QTest::addColumn<bool>("reset");
    QTest::newRow("before any frame") << Before::Nothing << false;
    QTest::newRow("right after frames") << Before::Frames << false;
    QTest::newRow("after the buffer was freed") << Before::FramesAndQuiet << false;
    QTest::newRow("with a reset") << Before::Frames << true;
}

void tst_RelayFrames::closesClientsAndListenerWhenTheDeviceGoes()
{
    QFETCH(Before, before);
    QFETCH(bool, reset);
    startConnected();
    if (before != Before::Nothing) {
        // The first frame sets the clock and the second, 100 ms later, is the one message to wait
        // for.
        QVERIFY(m_device->send(kind2(0, 0).make() + kind2(0, 100).make()));
        QVERIFY(m_client->waitForMessages(1));
    }
    if (before == Before::FramesAndQuiet)
        QVERIFY(m_tree->waitForOutput(QRegularExpression(QStringLiteral("timerEvent\\s+off"))));
    // The listener has to close before the link does, or the relay could connect again at once and
    // its clients would not be refused.
    m_device->stopListening();
    if (reset)
        m_device->resetRelay();
    else
        m_device->disconnectRelay();
    QVERIFY(m_client->waitForClose());
    // 1000 is the WebSocket code for a normal closure, expected even when the device's link ended
    // with a reset.
    QCOMPARE(int(m_client->socket().closeCode()), 1000);
    QVERIFY(m_tree->waitForOutput(QStringLiteral("не подсоединился")));
    RelayClient refused;
    QVERIFY2(!refused.open(RelayTree::port), "the listener stays closed while the device is away");
    QVERIFY(m_device->listen(RelayTree::port));
    QVERIFY(m_device->waitForRelay());
    // The relay opens its listener some time after the device link is back, so the client tries
    // repeatedly.
    QTRY_VERIFY_WITH_TIMEOUT(m_client->open(RelayTree::port, 1000), 20000);
    // The count is taken as a base because m_client may still hold messages from before the break.
    const int received = m_client->messages().size();
    // Times start from 0 again, so this passes only if the new link sets the clock anew.
    QVERIFY(m_device->send(kind2(0, 0).make() + kind2(0, 100).make()));
    QVERIFY(m_client->waitForMessages(received + 1));
}

// A device that reboots is waited for with pauses of 1, 2, 4 ... seconds;
// the relay never gives up.
void tst_RelayFrames::waitsForADeviceThatIsAway()
{
    QVERIFY(m_tree->startForDevice());
    QVERIFY2(m_tree->waitForOutput(QStringLiteral("через 1 с")), qPrintable(m_tree->output()));
    QVERIFY(m_tree->waitForOutput(QStringLiteral("через 2 с")));
    QVERIFY(m_tree->output().contains(QStringLiteral("не подсоединился к tcp://127.0.0.2:3005")));
    QVERIFY(m_device->listen(RelayTree::port));
    // The pause doubles with every failed try, so the next one may be well over the 2 s seen
    // above.
    QVERIFY(m_device->waitForRelay(40000));
    QVERIFY(m_tree->waitForOutput(ConnectedRelay::connectedLine));
    QVERIFY(m_client->open(RelayTree::port));
}

void tst_RelayFrames::relaysDatagrams()
{
    QVERIFY(m_tree->startForDevice({QStringLiteral("-udp1=7001"), QStringLiteral("-udp2=7002")}));
    // A datagram sent before the port is bound would be lost without notice.
    QVERIFY2(m_tree->waitForOutput(QStringLiteral("попытка открыть локальный порт 0.0.0.0:7002 - успешно")),
             qPrintable(m_tree->output()));
    QVERIFY(m_client->open(RelayTree::port));
    QUdpSocket sender;
    // The datagram at 0 sets the clock as a device's first frame does, leaving 100 and 200 to be
    // handed over.
    for (const int ms : {0, 100, 200})
        sender.writeDatagram(kind2(2, ms).make(), QHostAddress(QStringLiteral("127.0.0.1")), 7002);
    QVERIFY(m_client->waitForMessages(2));
    QCOMPARE(millisecondsOf(m_client->frames()), (QVector<int>{100, 200}));
}

// A recording given with -file= is played to the clients in a loop; no
// device is asked for.
void tst_RelayFrames::playsARecordingBack()
{
    QVERIFY(m_tree->install().writeFile(QStringLiteral("data/run1.kep"),
                                        QByteArray("junk") + kind2(1, 0).make() + kind2(2, 10).make()));
    QVERIFY(m_tree->start({QStringLiteral("-p"), QString::number(RelayTree::port),
                           QStringLiteral("-file=") + m_tree->install().path(QStringLiteral("data/run1.kep"))}));
    QVERIFY2(m_tree->waitForOutput(QStringLiteral("listen ws port 3005")), qPrintable(m_tree->output()));
    QVERIFY(m_client->open(RelayTree::port));
    QVERIFY(m_client->waitForMessages(3));
    // The second 1 shows that the recording began again. Unlike a device's stream, a recording has
    // its first frame handed over, and 10 ms between frames does not hold the next one back. More
    // rounds may have come by now, so only three are compared.
    QCOMPARE(countsOf(m_client->frames()).mid(0, 3), (QVector<int>{1, 2, 1}));
    QVERIFY(!m_tree->output().contains(QStringLiteral("KEP-2")));
    QVERIFY(!m_tree->output().contains(QStringLiteral("tcp://")));
}

VORN_RELAY_MAIN(tst_RelayFrames)
#include "tst_relayframes.moc"
