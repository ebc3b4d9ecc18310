/*
 * Runs a QtServiceSysPrivate server and its clients in one process and checks the answers to
 * control lines and the calls they cause. Client bytes go through a local socket to the server,
 * which works in the test's event loop, so a test must let that loop run before it can expect an
 * answer. The calls end up in a RecordingService, which each test creates before the server. The
 * last two tests check the limits on peers that do not read and on connections held open.
 */
#include <QtTest>

#include <QLocalSocket>
#include <QTcpSocket>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "qtservicebase.h"
#include "qtservicesysprivate.h"
#include "sendingonlypeer.h"

using Reads = QList<QByteArray>;

// The control server answers each line and carries it out on the current
// service, as its flags allow.
class tst_QtServiceSysPrivate : public QObject
{
    Q_OBJECT
private slots:
    void answersAndCarriesOut_data();
    void answersAndCarriesOut();
    void connectionsKeepTheirOwnBuffers();
    void flagsFollowTheService();
    void unreadAnswersHoldNothingUp();
    void connectionsAtOnceAreBounded();
};

namespace {

// The limit of a single wait in milliseconds. The waits end as soon as their condition holds, so a
// passing test does not take this long.
constexpr int kWaitMs = 5000;
constexpr int kPlain = 0;
constexpr int kSuspendable = QtServiceBase::CanBeSuspended;
constexpr int kUnstoppable = QtServiceBase::CannotBeStopped;

// Notes the calls that reach the service, in order, in place of doing anything. It is never handed
// to the server, which has to find it as the current service, so one must exist while lines are
// sent.
class RecordingService : public QtServiceBase
{
public:
    RecordingService()
        : QtServiceBase(0, nullptr, QStringLiteral("test"))
    {
    }

    void start() override {}
    void stop() override { calls << QStringLiteral("stop"); }
    void pause() override { calls << QStringLiteral("pause"); }
    void resume() override { calls << QStringLiteral("resume"); }
    void processCommand(int code) override { calls << QStringLiteral("command %1").arg(code); }

    QStringList calls;

protected:
    // The test brings its own application and loop, so the service neither makes nor runs one.
    void createApplication(int&, char**) override {}
    int executeApplication() override { return 0; }
};

// Waits, with the loop running for the server, until the client holds the
// given number of bytes, and takes them.
QByteArray receive(QLocalSocket& client, int size)
{
    // A size of 0 holds at once and gives an empty array without running the loop. After a
    // timeout, what did arrive is returned, so that the comparison shows it.
    if (!QTest::qWaitFor([&] { return client.bytesAvailable() >= size; }, kWaitMs))
        return client.readAll();
    // Takes no more than asked; further bytes stay in the client for the next call.
    return client.read(size);
}

void send(QLocalSocket& client, const QByteArray& bytes)
{
    client.write(bytes);
    // write() only fills the client's buffer; flush() passes the bytes to the system without
    // waiting for the loop.
    client.flush();
}

} // namespace

void tst_QtServiceSysPrivate::answersAndCarriesOut_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<Reads>("reads");
    // The answer awaited after each read.
    QTest::addColumn<Reads>("answers");
    // The answer to a final "alive" line, empty when none is sent.
    QTest::addColumn<QByteArray>("probe");
    QTest::addColumn<QStringList>("calls");

    QTest::newRow("alive") << kPlain << Reads{"alive\r\n"} << Reads{"true"} << QByteArray("true") << QStringList();
    // Answers have no separator, so two of them read as one text of eight bytes.
    QTest::newRow("pause and alive in one write")
        << kSuspendable << Reads{"pause\r\nalive\r\n"} << Reads{"truetrue"} << QByteArray("true") << QStringList{"pause"};
    QTest::newRow("pause refused") << kPlain << Reads{"pause\r\n"} << Reads{"false"} << QByteArray("true") << QStringList();
    QTest::newRow("resume") << kSuspendable << Reads{"resume\r\n"} << Reads{"true"} << QByteArray("true")
                            << QStringList{"resume"};
    // Resuming needs CanBeSuspended just as pausing does; another flag does not stand in for it.
    QTest::newRow("resume refused") << kUnstoppable << Reads{"resume\r\n"} << Reads{"false"} << QByteArray("true")
                                    << QStringList();
    QTest::newRow("number") << kPlain << Reads{"num:5\r\n"} << Reads{"true"} << QByteArray("true")
                            << QStringList{"command 5"};
    // Text that is no number counts as 0, and the command is still carried out and answered with
    // true. Only "num:" with nothing behind it is refused, as in the next row.
    QTest::newRow("number that is none") << kPlain << Reads{"num:x\r\n"} << Reads{"true"} << QByteArray("true")
                                         << QStringList{"command 0"};
    QTest::newRow("num: alone") << kPlain << Reads{"num:\r\n"} << Reads{"false"} << QByteArray("true") << QStringList();
    QTest::newRow("unknown line") << kSuspendable << Reads{"restart\r\n"} << Reads{"false"} << QByteArray("true")
                                  << QStringList();
    QTest::newRow("terminate refused") << (kUnstoppable | kSuspendable) << Reads{"terminate\r\n"} << Reads{"false"}
                                       << QByteArray("true") << QStringList();
    // Nothing is answered after the accepted terminate, so the row has no probe: waiting for its
    // answer would run into the timeout.
    QTest::newRow("terminate leaves the rest unanswered")
        << kPlain << Reads{"terminate\r\nalive\r\n"} << Reads{"true"} << QByteArray() << QStringList{"stop"};
    QTest::newRow("line in two writes") << kSuspendable << Reads{"pau", "se\r\n"} << Reads{"", "true"}
                                        << QByteArray("true") << QStringList{"pause"};
    // The second "alive" stands behind the zero byte and is dropped with it, so the probe gets one
    // answer, not two.
    QTest::newRow("bytes after a zero byte") << kPlain << Reads{QByteArray("alive\r\n\0alive\r\n", 15)} << Reads{"true"}
                                             << QByteArray("true") << QStringList();
    // The empty line ends the handling of this read. The second "alive" is answered when the
    // probe's bytes arrive, so the probe reads two answers.
    QTest::newRow("empty line holds the rest back")
        << kPlain << Reads{"alive\r\n\r\nalive\r\n"} << Reads{"true"} << QByteArray("truetrue") << QStringList();
    // The mebibyte counts as one refused line, and the line behind it is answered as usual: five
    // bytes and four.
    QTest::newRow("huge line") << kPlain << Reads{QByteArray(1 << 20, 'x') + "\r\nalive\r\n"} << Reads{"falsetrue"}
                               << QByteArray("true") << QStringList();
}

void tst_QtServiceSysPrivate::answersAndCarriesOut()
{
    QFETCH(int, flags);
    QFETCH(Reads, reads);
    QFETCH(Reads, answers);
    QFETCH(QByteArray, probe);
    QFETCH(QStringList, calls);

    RecordingService service;
    QTemporaryDir dir;
    QtServiceSysPrivate server(flags);
    // The file name is kept short because the whole path must fit into the address of a local
    // socket, about a hundred bytes.
    QCOMPARE(int(server.setPath(dir.filePath(QStringLiteral("s")))), int(QtUnixServerSocket::Listening));
    QLocalSocket client;
    client.connectToServer(server.path());
    // The system completes the connection on its own; the server takes it once the loop runs.
    QVERIFY(client.waitForConnected(kWaitMs));
    for (int i = 0; i < reads.size(); ++i) {
        send(client, reads.at(i));
        QCOMPARE(receive(client, answers.at(i).size()), answers.at(i));
    }
    // Shows that the connection still works after the row's lines. Any surplus answer to them
    // would come first and fail the comparison.
    if (!probe.isEmpty()) {
        send(client, "alive\r\n");
        QCOMPARE(receive(client, probe.size()), probe);
    }
    QCOMPARE(service.calls, calls);
}

void tst_QtServiceSysPrivate::connectionsKeepTheirOwnBuffers()
{
    RecordingService service;
    QTemporaryDir dir;
    QtServiceSysPrivate server(kSuspendable);
    QVERIFY(server.setPath(dir.filePath(QStringLiteral("s"))) == QtUnixServerSocket::Listening);
    QLocalSocket first;
    QLocalSocket second;
    first.connectToServer(server.path());
    second.connectToServer(server.path());
    QVERIFY(first.waitForConnected(kWaitMs) && second.waitForConnected(kWaitMs));
    // Half a line waits in the first connection while the second sends a whole one. With a shared
    // buffer the server would see "pauresume" and refuse it.
    send(first, "pau");
    send(second, "resume\r\n");
    QCOMPARE(receive(second, 4), QByteArray("true"));
    send(first, "se\r\n");
    QCOMPARE(receive(first, 4), QByteArray("true"));
    // The order follows the ends of the lines: "pause" was begun first but completed last.
    QCOMPARE(service.calls, (QStringList{"resume", "pause"}));
}

void tst_QtServiceSysPrivate::flagsFollowTheService()
{
    RecordingService service;
    QTemporaryDir dir;
    QtServiceSysPrivate server(kPlain);
    QVERIFY(server.setPath(dir.filePath(QStringLiteral("s"))) == QtUnixServerSocket::Listening);
    QLocalSocket client;
    client.connectToServer(server.path());
    QVERIFY(client.waitForConnected(kWaitMs));
    send(client, "pause\r\n");
    QCOMPARE(receive(client, 5), QByteArray("false"));
    // Changed while the client is connected: the next line must be judged by the new flags, not by
    // a copy taken when the connection was made.
    server.serviceFlags = kSuspendable;
    send(client, "pause\r\n");
    QCOMPARE(receive(client, 4), QByteArray("true"));
}

// A peer that sends lines and never reads what they are answered is
// closed once the answers pile up; the server goes on answering others.
void tst_QtServiceSysPrivate::unreadAnswersHoldNothingUp()
{
    RecordingService service;
    QTemporaryDir dir;
    QtServiceSysPrivate server(kPlain);
    QVERIFY(server.setPath(dir.filePath(QStringLiteral("s"))) == QtUnixServerSocket::Listening);
    SendingOnlyPeer peer(server.path(), kWaitMs);
    QVERIFY(peer.isConnected());
    // One send is 7 * 16384 = 114688 bytes, so all 256 make 28 MiB of lines and would call for 16
    // MiB of answers, which should be far more than may pile up.
    constexpr int kSends = 256;
    const QByteArray lines = QByteArray("alive\r\n").repeated(1 << 14);
    // Atomic, because the flooding thread writes both while this thread reads them.
    std::atomic<int> sends{0};
    std::atomic<bool> ended{false};
    // Sends from a thread of its own, since a send that blocks here would stop the loop the server
    // needs to read. A result other than 0 ends the flood.
    std::thread flood([&] {
        while (sends < kSends && peer.send(lines) == 0)
            ++sends;
        ended = true;
    });
    const bool floodEnded = QTest::qWaitFor([&] { return ended.load(); }, 3 * kWaitMs);
    // The thread must be joined before any check that can leave the function, because destroying a
    // running std::thread ends the program. The peer is closed after that, as the thread uses it.
    flood.join();
    peer.close();
    QVERIFY(floodEnded);
    QLocalSocket other;
    other.connectToServer(server.path());
    QVERIFY(other.waitForConnected(kWaitMs));
    send(other, "alive\r\n");
    QCOMPARE(receive(other, 4), QByteArray("true"));
    // Reaching kSends would mean that the server took the whole flood and kept the connection.
    QVERIFY2(sends < kSends, "the peer that does not read was not closed");
}

// A peer holding many connections open keeps at most 16 of them: the
// oldest make room, and the newest is answered.
void tst_QtServiceSysPrivate::connectionsAtOnceAreBounded()
{
    constexpr int kHeld = 64;
    RecordingService service;
    QTemporaryDir dir;
    QtServiceSysPrivate server(kPlain);
    QVERIFY(server.setPath(dir.filePath(QStringLiteral("s"))) == QtUnixServerSocket::Listening);
    // Held by pointer because a QLocalSocket can be neither copied nor moved, which a growing
    // vector would need.
    std::vector<std::unique_ptr<QLocalSocket>> peers;
    for (int i = 0; i < kHeld; ++i) {
        peers.push_back(std::make_unique<QLocalSocket>());
        peers.back()->connectToServer(server.path());
        // The loop runs meanwhile, so the server takes each before the next.
        QLocalSocket* peer = peers.back().get();
        QVERIFY(QTest::qWaitFor([peer] { return peer->state() == QLocalSocket::ConnectedState; }, kWaitMs));
    }
    // The server's ends are QTcpSocket objects below it. Counting them shows that closed
    // connections are deleted too, and the retry gives the loop time to do so.
    QTRY_COMPARE_WITH_TIMEOUT(int(server.findChildren<QTcpSocket*>().size()), 16, kWaitMs);
    // Seen from the clients, 64 - 16 = 48 sockets must have noticed that they were closed.
    QTRY_COMPARE_WITH_TIMEOUT(int(std::count_if(peers.begin(), peers.end(),
                                                [](const auto& peer) { return peer->state() == QLocalSocket::ConnectedState; })),
                              16, kWaitMs);
    // The last peer is the newest, so it has to be among the 16 that remain.
    send(*peers.back(), "alive\r\n");
    QCOMPARE(receive(*peers.back(), 4), QByteArray("true"));
}

// The sockets and the waits need an event loop, so an application object is required, though not a
// graphical one.
QTEST_GUILESS_MAIN(tst_QtServiceSysPrivate)
#include "tst_qtservicesysprivate.moc"
