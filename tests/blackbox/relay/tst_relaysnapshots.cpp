#include <QtTest>

#include "relaytestcase.h"
#include "kepframemaker.h"

namespace {

const qint64 seconds2000 = qint64(KepFrameMaker().seconds) - 946684800;

QString snapshotName(const QString& counter, const QString& extension)
{
    return QStringLiteral("zz-vtp_%1_%2.%3").arg(seconds2000).arg(counter, extension);
}

} // namespace

class tst_RelaySnapshots : public RelayTestCase
{
    Q_OBJECT
private slots:
    void writesTheBufferAndTheFrameTable();
    void ignoresCommandsInAnotherCase();
    void startsTheCounterAgainAfterAReconnection();
    void boundsSnapshotsPerSecondAndOnDisk();
    void refusesSnapshotsPastTheBudget_data();
    void refusesSnapshotsPastTheBudget();
    void keepsServingWhileClientsFloodSnapshots();
    void createsANewFileBesideAPlantedLink();

private:
    // Frames 1 ms apart in their time and 20 ms in the test's keep the
    // receive buffer from being released.
    void keepStreaming();
    QStringList snapshots() const;
    bool waitForSnapshots(int count);

    QByteArray m_sent;
    int m_frames = 0;
};

void tst_RelaySnapshots::keepStreaming()
{
    m_sent.clear();
    m_frames = 0;
    auto* streamer = new QTimer(m_device);
    connect(streamer, &QTimer::timeout, this, [this] {
        const QByteArray frame = KepFrameMaker().after(m_frames++).make();
        if (m_device->send(frame))
            m_sent += frame;
    });
    streamer->start(20);
}

QStringList tst_RelaySnapshots::snapshots() const
{
    return QDir(m_tree->install().path(QStringLiteral("tmp"))).entryList({QStringLiteral("zz-*")}, QDir::Files,
                                                                        QDir::Name);
}

bool tst_RelaySnapshots::waitForSnapshots(int count)
{
    QElapsedTimer clock;
    clock.start();
    while (snapshots().size() < count && clock.elapsed() < 20000)
        QTest::qWait(10);
    return snapshots().size() >= count;
}

// Before the write position restarts, "buf" is what came so far and the
// write position holds no frame for "csv".
void tst_RelaySnapshots::writesTheBufferAndTheFrameTable()
{
    startConnected();
    keepStreaming();
    QTRY_VERIFY_WITH_TIMEOUT(m_frames >= 5, 20000);
    QVERIFY(m_tree->waitForOutput(QStringLiteral("calcBuff")));
    m_client->send(QStringLiteral("buf"));
    m_client->send(QStringLiteral("csv"));
    QVERIFY2(waitForSnapshots(2), qPrintable(m_tree->output()));
    QCOMPARE(snapshots(), (QStringList{snapshotName("0000", "kep"), snapshotName("0001", "csv")}));
    const QByteArray buf = m_tree->install().readFile(QStringLiteral("tmp/") + snapshots().at(0));
    QVERIFY(buf.size() >= 5 * KepFrameMaker().make().size());
    QCOMPARE(buf, m_sent.left(buf.size()));
    QCOMPARE(m_tree->install().readFile(QStringLiteral("tmp/") + snapshots().at(1)), QByteArray("x;y\r\n"));
}

void tst_RelaySnapshots::ignoresCommandsInAnotherCase()
{
    startConnected();
    keepStreaming();
    QVERIFY(m_tree->waitForOutput(QStringLiteral("calcBuff")));
    m_client->send(QStringLiteral("CSV"));
    m_client->send(QStringLiteral("Buf"));
    m_client->send(QStringLiteral("csv"));
    // The file is written after the traces of the commands before it.
    QVERIFY(m_tree->waitForOutput(QStringLiteral("m_file.open")));
    QVERIFY(m_tree->output().contains(QStringLiteral("\"CSV\"")));
    QVERIFY(m_tree->output().contains(QStringLiteral("\"Buf\"")));
    QCOMPARE(snapshots(), QStringList{snapshotName("0000", "csv")});
}

void tst_RelaySnapshots::startsTheCounterAgainAfterAReconnection()
{
    startConnected();
    keepStreaming();
    QVERIFY(m_tree->waitForOutput(QStringLiteral("calcBuff")));
    m_client->send(QStringLiteral("csv"));
    m_client->send(QStringLiteral("csv"));
    QVERIFY(waitForSnapshots(2));
    for (const QString& name : snapshots())
        QVERIFY(QFile::remove(m_tree->install().path(QStringLiteral("tmp/") + name)));
    m_device->disconnectRelay();
    QVERIFY(m_client->waitForClose());
    QVERIFY(m_device->waitForRelay());
    QTRY_VERIFY_WITH_TIMEOUT(m_client->open(RelayTree::port, 1000), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(m_tree->count(QStringLiteral("calcBuff")) >= 4, 20000);
    m_client->send(QStringLiteral("csv"));
    QVERIFY(waitForSnapshots(1));
    QCOMPARE(snapshots(), QStringList{snapshotName("0000", "csv")});
}

// At most ten snapshots a second from one client, and at most the set number
// of files: the oldest go.
void tst_RelaySnapshots::boundsSnapshotsPerSecondAndOnDisk()
{
    startConnected({QStringLiteral("-snapshots=4")});
    keepStreaming();
    QVERIFY(m_tree->waitForOutput(QStringLiteral("calcBuff")));
    for (int i = 0; i < 15; ++i)
        m_client->send(QStringLiteral("csv"));
    QVERIFY(m_tree->waitForOutput(QStringLiteral("больше 10 команд в секунду")));
    QTRY_COMPARE_WITH_TIMEOUT(snapshots(),
                              (QStringList{snapshotName("0006", "csv"), snapshotName("0007", "csv"),
                                           snapshotName("0008", "csv"), snapshotName("0009", "csv")}),
                              20000);
    // The line comes once a file is written, off the relay's event loop:
    // the last ones may follow the pruning that the list above shows.
    QTRY_COMPARE_WITH_TIMEOUT(m_tree->count(QStringLiteral("m_file.open")), 10, 20000);
}

void tst_RelaySnapshots::refusesSnapshotsPastTheBudget_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("bigFrames");
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("granted");
    QTest::addColumn<QString>("reply");
    QTest::newRow("files") << QStringList{"-snapfiles=3"} << 0 << "csv" << 3
                           << "csv: отказ, исчерпан предел снимков в минуту (файлов: 3)";
    // Twelve frames of 104056 bytes: the first "buf" alone is past 1 MiB.
    QTest::newRow("bytes") << QStringList{"-snapmib=1"} << 12 << "buf" << 1
                           << "buf: отказ, исчерпан предел снимков в минуту (МиБ: 1)";
}

// Each granted snapshot is waited for, so that the refusal is the budget's
// and not that of one still being written.
void tst_RelaySnapshots::refusesSnapshotsPastTheBudget()
{
    QFETCH(QStringList, options);
    QFETCH(int, bigFrames);
    QFETCH(QString, command);
    QFETCH(int, granted);
    QFETCH(QString, reply);
    startConnected(options);
    KepFrameMaker big;
    big.count = 13000;
    for (int i = 0; i < bigFrames; ++i)
        QVERIFY(m_device->send(big.make()));
    keepStreaming();
    QVERIFY(m_tree->waitForOutput(QStringLiteral("calcBuff")));
    for (int i = 0; i < granted; ++i) {
        m_client->send(command);
        QTRY_VERIFY_WITH_TIMEOUT(m_tree->count(QStringLiteral("m_file.open")) == i + 1, 20000);
    }
    m_client->send(command);
    QVERIFY(m_client->waitForTexts(1));
    QCOMPARE(m_client->texts(), QStringList{reply});
    QVERIFY(m_tree->waitForOutput(reply.mid(command.size() + 2)));
    QCOMPARE(snapshots().size(), granted);
}

// The device's frames go on reaching a client, one pair at a time, while
// every other client asks for snapshots ten times a second; the flood gets
// the budget's files and refusals. Of a pair, the second frame is handed
// over also when the first starts a new receive buffer.
void tst_RelaySnapshots::keepsServingWhileClientsFloodSnapshots()
{
    startConnected({QStringLiteral("-interval_ms=2")});
    QVector<RelayClient*> flooders;
    for (int i = 1; i < 64; ++i) {
        flooders << new RelayClient(this);
        QVERIFY(flooders.last()->open(RelayTree::port));
    }
    QTimer flood;
    int rounds = 0;
    connect(&flood, &QTimer::timeout, this, [&] {
        ++rounds;
        for (RelayClient* flooder : flooders)
            flooder->send(QStringLiteral("buf"));
    });
    flood.start(100);
    for (int pair = 0; pair < 20 || rounds < 10; ++pair) {
        const int before = m_client->messages().size();
        const KepFrameMaker first = KepFrameMaker().after(20 * pair);
        QVERIFY(m_device->send(first.make() + first.after(10).make()));
        QVERIFY2(m_client->waitForMessages(before + 1), qPrintable(QStringLiteral("pair %1 of the flood").arg(pair)));
    }
    flood.stop();
    int refusals = 0;
    for (RelayClient* flooder : flooders)
        refusals += flooder->texts().size();
    QVERIFY(refusals > 0);
    // The default budget: 30 files a minute.
    QVERIFY(m_tree->count(QStringLiteral("m_file.open")) <= 30);
    qDeleteAll(flooders);
}

// A link planted at the name the next snapshot gets is left as it is, and so
// is its target: the snapshot takes the next free name.
void tst_RelaySnapshots::createsANewFileBesideAPlantedLink()
{
    startConnected();
    const QString victim = m_tree->install().path(QStringLiteral("victim"));
    QVERIFY(m_tree->install().writeFile(QStringLiteral("victim"), "untouched"));
    QVERIFY(QDir().mkpath(m_tree->install().path(QStringLiteral("tmp"))));
    const QString planted = m_tree->install().path(QStringLiteral("tmp/") + snapshotName("0000", "kep"));
    QVERIFY(QFile::link(victim, planted));
    keepStreaming();
    QTRY_VERIFY_WITH_TIMEOUT(m_frames >= 5, 20000);
    QVERIFY(m_tree->waitForOutput(QStringLiteral("calcBuff")));
    m_client->send(QStringLiteral("buf"));
    QVERIFY(m_tree->waitForOutput(QStringLiteral("m_file.open")));
    QCOMPARE(m_tree->install().readFile(QStringLiteral("victim")), QByteArray("untouched"));
    QCOMPARE(QFileInfo(planted).symLinkTarget(), victim);
    const QString taken = QStringLiteral("zz-vtp_%1_0000-1.kep").arg(seconds2000);
    QCOMPARE(snapshots(), (QStringList{taken, snapshotName("0000", "kep")}));
    const QByteArray buf = m_tree->install().readFile(QStringLiteral("tmp/") + taken);
    QVERIFY(buf.size() >= 5 * KepFrameMaker().make().size());
    // A loaded machine may delay the stream enough for the relay to start
    // its buffer again: the snapshot is then a later run of the frames.
    QVERIFY(m_sent.contains(buf));
}

VORN_RELAY_MAIN(tst_RelaySnapshots)
#include "tst_relaysnapshots.moc"
