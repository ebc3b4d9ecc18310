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
    QCOMPARE(m_tree->count(QStringLiteral("m_file.open")), 10);
}

VORN_RELAY_MAIN(tst_RelaySnapshots)
#include "tst_relaysnapshots.moc"
