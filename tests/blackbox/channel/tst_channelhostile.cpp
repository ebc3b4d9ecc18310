#include <QtTest>

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QtEndian>

#include <unistd.h>

#include "servicetree.h"

// Peers of the command channel that send what no -cmd client does, or
// come and go by the thousand: the host goes on answering HTTP and
// commands.
class tst_ChannelHostile : public QObject
{
    Q_OBJECT
private slots:
    void garbageFrames_data();
    void garbageFrames();
    void burstOfConnects();
    void heldConnectionsAreBounded();
};

namespace {

constexpr int kWaitMs = 20000;
const char kEcho[] = "function ans(http) { http.respPlainText('seen:' + http.path); }\n";

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// A frame without the extension around the payload bytes given.
QByteArray frameOf(const QByteArray& payload)
{
    QByteArray frame = hex("00 00 00 00 00 00 00 00 00") + payload;
    qToBigEndian<qint64>(frame.size(), frame.data());
    return frame;
}

QByteArray nestedLists(int depth)
{
    return hex("00 00 00 09 00 00 00 00 01").repeated(depth) + hex("00 00 00 09 00 00 00 00 00");
}

QString channelPath(ServiceTree& tree)
{
    return tree.install().path(QStringLiteral("temp")) + QStringLiteral("/vorn-%1/Vorn:vorntest:%2")
                                                              .arg(::geteuid())
                                                              .arg(tree.httpPort());
}

bool serve(ServiceTree& tree)
{
    tree.addPost(QStringLiteral("p1"), QString::fromLatin1(kEcho));
    return tree.serve();
}

// The host still answers a request of its post and a command.
void verifyServing(ServiceTree& tree)
{
    QCOMPARE(ServiceTree::bodyOf(tree.get(QStringLiteral("/p1/x"))), QByteArray("seen:/x"));
    // A -cmd client waits only half a second for its answer, and a host
    // still ending a thousand client threads may take longer: ask again.
    const QStringList askArgs{QStringLiteral("-e"), QStringLiteral("-cmd"), QStringLiteral("%1:ask").arg(tree.httpPort())};
    QDeadlineTimer deadline(kWaitMs);
    ServiceTree::Run ask = tree.run(askArgs);
    while ((ask.code != 0 || ask.out.isEmpty()) && !deadline.hasExpired())
        ask = tree.run(askArgs);
    QVERIFY2(ask.code == 0 && !ask.out.isEmpty(), qPrintable(ask.out + ask.err + tree.output()));
}

} // namespace

void tst_ChannelHostile::garbageFrames_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Each crashed or corrupted the host within two to five frames.
    QTest::newRow("unknown type numbers") << (frameOf(hex("00 00 FF FF 00 41 42 43 44")) + frameOf(hex("FF FF FF FE 01"))
                                              + frameOf(hex("00 00 00 7F 00 00 00 00 03 51 7A 00 01 02")))
                                                 .repeated(2);
    QTest::newRow("nested lists") << frameOf(nestedLists(100000));
    QTest::newRow("huge list") << frameOf(hex("00 00 00 09 00 10 00 00 00 00 00 00 02 00 00 00 00 01")).repeated(3);
    QTest::newRow("length 0") << QByteArray(8, '\0').repeated(3);
    QTest::newRow("random bytes") << frameOf(QByteArray::fromBase64("3q2+7wABAgP/////AAAACQAAAAAKZm9vYmFy")).repeated(5);
}

void tst_ChannelHostile::garbageFrames()
{
    QFETCH(QByteArray, bytes);
    ServiceTree tree;
    QVERIFY(serve(tree));
    for (int round = 0; round < 3; ++round) {
        QLocalSocket peer;
        peer.connectToServer(channelPath(tree));
        QVERIFY2(peer.waitForConnected(kWaitMs), qPrintable(peer.errorString()));
        peer.write(bytes);
        QVERIFY(peer.waitForBytesWritten(kWaitMs));
        // The host answers nothing it could not read; it may close.
        peer.waitForReadyRead(200);
        peer.abort();
    }
    verifyServing(tree);
}

void tst_ChannelHostile::burstOfConnects()
{
    ServiceTree tree;
    QVERIFY(serve(tree));
    constexpr int kConnects = 1000;
    constexpr int kAtOnce = 50;
    for (int done = 0; done < kConnects; done += kAtOnce) {
        std::vector<std::unique_ptr<QLocalSocket>> peers;
        for (int i = 0; i < kAtOnce; ++i) {
            peers.push_back(std::make_unique<QLocalSocket>());
            peers.back()->connectToServer(channelPath(tree));
        }
        for (auto& peer : peers)
            peer->waitForConnected(kWaitMs);
        peers.clear();
    }
    verifyServing(tree);
}

// One peer holding hundreds of connections open: the oldest make room for
// the new, so the host's threads and descriptors stay few and a -cmd client
// still gets its answer.
void tst_ChannelHostile::heldConnectionsAreBounded()
{
    constexpr int kHeld = 500;
    ServiceTree tree;
    QVERIFY(serve(tree));
    const QString tasks = QStringLiteral("/proc/%1/task").arg(tree.install().process().processId());
    const auto threads = [&] { return QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(); };
    const int idle = threads();
    std::vector<std::unique_ptr<QLocalSocket>> peers;
    for (int i = 0; i < kHeld; ++i) {
        peers.push_back(std::make_unique<QLocalSocket>());
        peers.back()->connectToServer(channelPath(tree));
        QVERIFY2(peers.back()->waitForConnected(kWaitMs), qPrintable(peers.back()->errorString()));
    }
    // Each closed connection's thread ends on its own; a loaded machine
    // takes its time over 500 of them.
    QTRY_VERIFY2_WITH_TIMEOUT(threads() < idle + 64, qPrintable(QString::number(threads())), 3 * kWaitMs);
    QVERIFY2(tree.install().waitForOutput(QStringLiteral("канал команд: открыто 32 соединений, закрываются самые старые")),
             qPrintable(tree.output()));
    qInfo("%d connections held: the host runs %d threads (%d before)", kHeld, threads(), idle);
    verifyServing(tree);
    peers.clear();
    verifyServing(tree);
}

QTEST_GUILESS_MAIN(tst_ChannelHostile)
#include "tst_channelhostile.moc"
