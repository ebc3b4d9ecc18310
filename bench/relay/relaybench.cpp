#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "kepframemaker.h"
#include "relayclient.h"
#include "relaytree.h"

// Bytes per second that the relay takes from a device sending at full speed,
// with one WebSocket client, against a plain TCP copy of the same bytes into
// a buffer of the same size, in alternating rounds inside a network
// namespace of its own; prints each figure and the median ratio.
namespace {

constexpr int blockFrames = 512;
constexpr int frameCount = 1000;
constexpr qint64 queuedBytes = 8 * 1024 * 1024;
constexpr int copyBufferBytes = 64 * 1024 * 1024;

int setting(const char* name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// Frames 1 ms apart in their own time, the block sent over and over.
QByteArray frameBlock()
{
    QByteArray block;
    KepFrameMaker maker;
    maker.count = frameCount;
    for (int i = 0; i < blockFrames; ++i)
        block += maker.after(i).make();
    return block;
}

// The device: writes the block as fast as the reader takes it.
class FullSpeedDevice : public QObject
{
public:
    explicit FullSpeedDevice(const QByteArray& block)
        : m_block(block)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            m_reader.reset(m_server.nextPendingConnection());
            connect(m_reader.get(), &QTcpSocket::bytesWritten, this, [this](qint64 bytes) {
                if (m_counting)
                    m_written += bytes;
                fill();
            });
            fill();
        });
    }

    bool listen() { return m_server.listen(QHostAddress(QLatin1String(RelayTree::deviceAddress)), RelayTree::port); }
    bool connected() const { return m_reader != nullptr; }
    void count(bool on) { m_counting = on; }
    qint64 written() const { return m_written; }
    void drop() { m_reader.reset(); }

private:
    void fill()
    {
        while (m_reader && m_reader->bytesToWrite() < queuedBytes)
            m_reader->write(m_block);
    }

    QTcpServer m_server;
    std::unique_ptr<QTcpSocket> m_reader;
    QByteArray m_block;
    qint64 m_written = 0;
    bool m_counting = false;
};

double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// The relay and the copier run on one CPU (BENCH_CPU, the last one unless
// set; empty: anywhere), the device and the client on the others: a shared
// machine changes each CPU's speed on its own. BENCH_PROFILER (a command
// and its options, "valgrind --tool=callgrind" for one) runs both under it.
QStringList launcher()
{
    const QByteArray cpu = qgetenv("BENCH_CPU");
    QStringList command;
    if (!cpu.isEmpty())
        command << QStringLiteral("taskset") << QStringLiteral("-c") << QString::fromLatin1(cpu);
    return command + QString::fromLocal8Bit(qgetenv("BENCH_PROFILER")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The times the main thread of a process was switched out, because it
// waited or because it was preempted.
qint64 switchesOf(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    qint64 switches = 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.contains("ctxt_switches:"))
            switches += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    }
    return switches;
}

struct Figures
{
    double mbps = 0;
    // Context switches of the relay or the copier per MB taken.
    double switchesPerMB = 0;
};

bool waitFor(const std::function<bool()>& condition, int timeoutMs = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < timeoutMs)
        QTest::qWait(5);
    return condition();
}

// What the device wrote while `seconds` passed, and how often the reader
// `pid` was switched out meanwhile.
Figures measure(FullSpeedDevice& device, int seconds, qint64 pid)
{
    QTest::qWait(500);
    const qint64 before = device.written();
    const qint64 switchesBefore = switchesOf(pid);
    device.count(true);
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(seconds * 1000);
    device.count(false);
    Figures figures;
    const double megabytes = (device.written() - before) / 1e6;
    figures.mbps = megabytes / (clock.nsecsElapsed() / 1e9);
    figures.switchesPerMB = megabytes > 0 ? (switchesOf(pid) - switchesBefore) / megabytes : 0;
    return figures;
}

Figures relayRound(const QByteArray& block, int seconds, double* clientMBps)
{
    FullSpeedDevice device(block);
    RelayTree tree;
    RelayClient client;
    tree.install().setLauncher(launcher());
    if (!device.listen() || !tree.startForDevice() || !waitFor([&] { return device.connected(); })
        || !client.open(RelayTree::port)) {
        std::fprintf(stderr, "relay round failed:\n%s\n", qPrintable(tree.output()));
        return Figures();
    }
    const int messagesBefore = client.messages().size();
    const Figures figures = measure(device, seconds, tree.install().process().processId());
    qint64 received = 0;
    for (int i = messagesBefore; i < client.messages().size(); ++i)
        received += client.messages().at(i).size();
    *clientMBps = received / double(seconds) / 1e6;
    device.drop();
    tree.stop();
    return figures;
}

Figures copyRound(const QByteArray& block, int seconds)
{
    FullSpeedDevice device(block);
    QProcess copier;
    if (!device.listen())
        return Figures();
    const QStringList command = launcher() + QStringList{QCoreApplication::applicationFilePath(), QStringLiteral("--copy")};
    copier.start(command.first(), command.mid(1));
    if (!waitFor([&] { return device.connected(); }))
        return Figures();
    const Figures figures = measure(device, seconds, copier.processId());
    device.drop();
    copier.waitForFinished(30000);
    return figures;
}

// The plain copy: what arrives goes into a buffer of the relay's size,
// starting again at its beginning when full.
int runCopier(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::unique_ptr<char[]> buffer(new char[copyBufferBytes]());
    qint64 fill = 0;
    QTcpSocket socket;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] {
        qint64 avail;
        while ((avail = socket.bytesAvailable()) > 0) {
            const qint64 chunk = qMin<qint64>(avail, copyBufferBytes / 2);
            if (fill + chunk > copyBufferBytes)
                fill = 0;
            fill += socket.read(buffer.get() + fill, chunk);
        }
    });
    QObject::connect(&socket, &QTcpSocket::disconnected, &app, &QCoreApplication::quit);
    socket.connectToHost(QLatin1String(RelayTree::deviceAddress), RelayTree::port);
    return app.exec();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--copy") == 0)
        return runCopier(argc, argv);
    if (!RelayTree::enterNamespaces()) {
        std::fprintf(stderr, "%s\n", qPrintable(RelayTree::unavailable()));
        return 1;
    }
    QCoreApplication app(argc, argv);
    const int rounds = setting("ROUNDS", 5);
    const int seconds = setting("DURATION", 3);
    const QByteArray block = frameBlock();
    std::printf("frames of %d samples (%d bytes), send interval 50 ms, %d rounds of %d s\n", frameCount,
                int(block.size() / blockFrames), rounds, seconds);
    std::printf("%-6s %14s %14s %16s %8s %16s %16s\n", "round", "relay MB/s", "copy MB/s", "client MB/s", "ratio",
                "relay sw/MB", "copy sw/MB");
    QVector<double> ratios;
    for (int round = 1; round <= rounds; ++round) {
        double client = 0;
        const Figures relay = relayRound(block, seconds, &client);
        const Figures copy = copyRound(block, seconds);
        ratios << (copy.mbps > 0 ? relay.mbps / copy.mbps : 0);
        std::printf("%-6d %14.1f %14.1f %16.2f %8.3f %16.2f %16.2f\n", round, relay.mbps, copy.mbps, client,
                    ratios.last(), relay.switchesPerMB, copy.switchesPerMB);
        std::fflush(stdout);
    }
    std::printf("median ratio relay / copy: %.3f\n", median(ratios));
    return 0;
}
