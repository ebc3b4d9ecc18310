#include <QCoreApplication>
#include <QElapsedTimer>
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
// machine changes each CPU's speed on its own.
QStringList pinned()
{
    const QByteArray cpu = qgetenv("BENCH_CPU");
    if (cpu.isEmpty())
        return QStringList();
    return {QStringLiteral("taskset"), QStringLiteral("-c"), QString::fromLatin1(cpu)};
}

bool waitFor(const std::function<bool()>& condition, int timeoutMs = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < timeoutMs)
        QTest::qWait(5);
    return condition();
}

// MB/s the device wrote while `seconds` passed.
double measure(FullSpeedDevice& device, int seconds)
{
    QTest::qWait(500);
    const qint64 before = device.written();
    device.count(true);
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(seconds * 1000);
    device.count(false);
    return (device.written() - before) / (clock.nsecsElapsed() / 1e9) / 1e6;
}

double relayRound(const QByteArray& block, int seconds, double* clientMBps)
{
    FullSpeedDevice device(block);
    RelayTree tree;
    RelayClient client;
    tree.install().setLauncher(pinned());
    if (!device.listen() || !tree.startForDevice() || !waitFor([&] { return device.connected(); })
        || !client.open(RelayTree::port)) {
        std::fprintf(stderr, "relay round failed:\n%s\n", qPrintable(tree.output()));
        return 0;
    }
    const int messagesBefore = client.messages().size();
    const double rate = measure(device, seconds);
    qint64 received = 0;
    for (int i = messagesBefore; i < client.messages().size(); ++i)
        received += client.messages().at(i).size();
    *clientMBps = received / double(seconds) / 1e6;
    device.drop();
    tree.stop();
    return rate;
}

double copyRound(const QByteArray& block, int seconds)
{
    FullSpeedDevice device(block);
    QProcess copier;
    if (!device.listen())
        return 0;
    const QStringList command = pinned() + QStringList{QCoreApplication::applicationFilePath(), QStringLiteral("--copy")};
    copier.start(command.first(), command.mid(1));
    if (!waitFor([&] { return device.connected(); }))
        return 0;
    const double rate = measure(device, seconds);
    device.drop();
    copier.waitForFinished(10000);
    return rate;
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
    std::printf("%-6s %14s %14s %16s %8s\n", "round", "relay MB/s", "copy MB/s", "client MB/s", "ratio");
    QVector<double> ratios;
    for (int round = 1; round <= rounds; ++round) {
        double client = 0;
        const double relay = relayRound(block, seconds, &client);
        const double copy = copyRound(block, seconds);
        ratios << (copy > 0 ? relay / copy : 0);
        std::printf("%-6d %14.1f %14.1f %16.2f %8.3f\n", round, relay, copy, client, ratios.last());
        std::fflush(stdout);
    }
    std::printf("median ratio relay / copy: %.3f\n", median(ratios));
    return 0;
}
