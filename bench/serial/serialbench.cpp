#include <QElapsedTimer>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "pacedlinedevice.h"
#include "posthost.h"
#include "threadswitches.h"

// Modbus RTU exchanges per second of a post script over a pseudo-terminal
// pair, against what the line allows, at 115200 and 9600 bit/s, 8N1. A pty
// has no rate of its own: the device keeps the line's time (its class says
// how). The limit of one exchange is the time the line is busy or must be
// quiet: the gap the task owes before each request (its silence, at least
// the 3.5 characters that end an RTU frame), the 8 characters of the
// request, the 3.5 the device waits before it answers, the 9 of the reply,
// and for a reply ended by silence the quiet time that ends it (the task's
// packet time, at least its silence). Each mode prints its rounds' spread,
// so a round slowed by a loaded machine shows beside the others, and the
// context switches of the host's threads per exchange, which load changes
// little.
namespace {

constexpr int kRounds = 5;
constexpr int kRequestChars = 8;
constexpr int kReplyChars = 9;
constexpr double kFrameEndChars = 3.5;
constexpr int kProfileExchanges = 100;

struct Line
{
    int baudRate;
    int exchanges;
};

const Line kLines[] = {{115200, 1000}, {9600, 100}};

struct Mode
{
    const char* name;
    const char* script;
    bool waited;
    bool silenceEnded;
};

const Mode kModes[] = {
    {"RTU, perform + waitForReadyRead", "waited(rtu, %1)", true, false},
    {"RTU, perform from performed()", "chain([rtu], %1)", false, false},
    {"two devices, priorities 1 and 5, from performed()", "chain([first, second], %1)", false, false},
    {"reply ended by silence, perform + waitForReadyRead", "waited(plain, %1)", true, true},
    {"reply ended by silence, from performed()", "chain([plain], %1)", false, true},
};

// A reply counts only when it is the device's whole answer: a host that cut
// replies short would look faster than the line.
const char kSetUp[] =
    "var left = 0, busy = 0, failed = 0, errors = {};\n"
    "function note(t) { if (!t.good()) { ++failed; errors[t.error] = (errors[t.error] || 0) + 1; } }\n"
    "function task(name, request, reply, priority) {\n"
    "    var t = new SerialTaskWrap(name);\n"
    "    t.portName = '%1'; t.baudRate = %2; t.silence = 2; t.modbus = 'rtu'; t.timeoutRead = 1000;\n"
    "    t.priority = priority; t.writeArray = bytes(request);\n"
    "    t.good = function () { return !t.error && hexOf(t.readByteArray) == reply; };\n"
    "    t.performed.connect(function () {\n"
    "        --busy; note(t);\n"
    "        if (left > 0) { --left; ++busy; t.perform(); }\n"
    "    });\n"
    "    return t;\n"
    "}\n"
    "var rtu = task('rtu', '010300000002c40b', '010304000a000b9bf6', 0);\n"
    "var first = task('first', '010300000002c40b', '010304000a000b9bf6', 1);\n"
    "var second = task('second', '020300000002c438', '020304000a000ba8f6', 5);\n"
    "var plain = task('plain', '010300000002c40b', '010304000a000b9bf6', 0);\n"
    "plain.modbus = 'none'; plain.timePacket = %3;\n"
    "function chain(list, n) { left = n; for (var i = 0; i < list.length; ++i) { --left; ++busy; list[i].perform(); } }\n"
    "function waited(t, n) {\n"
    "    for (var i = 0; i < n; ++i)\n"
    "        if (!(t.perform() && t.waitForReadyRead(2000))) { ++failed; errors.wait = (errors.wait || 0) + 1; }\n"
    "        else note(t);\n"
    "}\n";

QByteArray replyTo(const QByteArray& request)
{
    return QByteArray::fromHex(request.at(0) == 2 ? "020304000a000ba8f6" : "010304000a000b9bf6");
}

struct Spread
{
    double min;
    double median;
    double max;
};

Spread spreadOf(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return {values.first(), values.at(values.size() / 2), values.last()};
}

QString figures(const QList<double>& rates)
{
    QStringList texts;
    for (double rate : rates)
        texts << QString::number(rate, 'f', 1);
    return texts.join(QLatin1Char(' '));
}

double rateOf(PostHost& post, const Mode& mode, int exchanges)
{
    QElapsedTimer clock;
    clock.start();
    post.run(QString::fromLatin1(mode.script).arg(exchanges));
    while (post.run(QStringLiteral("busy > 0")).toBool())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return exchanges / (clock.nsecsElapsed() / 1e9);
}

ThreadSwitches hostSwitches()
{
    return ThreadSwitches::now(QString::fromLatin1(PacedLineDevice::kThreadName));
}

QString perExchange(const ThreadSwitches::Counts& counts, int exchanges)
{
    return QStringLiteral("%1 (%2 forced)")
        .arg(double(counts.voluntary + counts.forced) / exchanges, 0, 'f', 1)
        .arg(double(counts.forced) / exchanges, 0, 'f', 1);
}

// Where the switches happen: one line per host thread that switched.
void printSwitchesByThread(const QMap<QString, ThreadSwitches::Counts>& byName, int exchanges)
{
    for (auto it = byName.cbegin(); it != byName.cend(); ++it) {
        if (it->voluntary + it->forced > 0)
            printf("  thread %s: %s context switches per exchange\n", qPrintable(it.key()),
                   qPrintable(perExchange(*it, exchanges)));
    }
}

// The packet time of a reply ended by silence: the 3.5 characters that
// end an RTU frame, in whole ms as the task takes it.
int timePacketMs(double charSeconds)
{
    return int(std::ceil(kFrameEndChars * charSeconds * 1000.0));
}

bool benchLine(PostHost& post, const Line& line, const PacedLineDevice& device, int firstMode, int modeCount,
               bool byThread)
{
    const double c = device.charSeconds();
    const int packetMs = timePacketMs(c);
    post.run(QString::fromLatin1(kSetUp).arg(device.path()).arg(line.baudRate).arg(packetMs));
    const int silenceMs = post.run(QStringLiteral("rtu.silence_ms")).toInt32();
    // The first exchange opens the port, which then settles for 100 ms:
    // no part of the first mode's rate.
    post.run(QStringLiteral("waited(rtu, 1)"));
    const double gap = std::max(silenceMs / 1000.0, kFrameEndChars * c);
    const double exchange = gap + (kRequestChars + kFrameEndChars + kReplyChars) * c;
    // A quiet gap shorter than the task's silence is one between two bytes
    // of a frame: the host waits at least that long for the end.
    const int replyEndMs = std::max(packetMs, silenceMs);
    printf("\n%d bit/s 8N1: a character %.1f us; %d exchanges a run, %d runs. Limit of one exchange: %.3f ms "
           "(the task's silence of 2 characters, %d ms, before the request; %d + 3.5 + %d characters), %d ms more "
           "for a reply ended by silence (a packet time of %d ms, at least the silence). For comparison, characters alone: %.1f/s; characters and "
           "3.5-character gaps alone: %.1f/s.\n",
           line.baudRate, c * 1e6, line.exchanges, kRounds, exchange * 1e3, silenceMs, kRequestChars, kReplyChars,
           replyEndMs, packetMs, 1.0 / ((kRequestChars + kReplyChars) * c),
           1.0 / ((kRequestChars + kReplyChars + 2 * kFrameEndChars) * c));
    printf("| bit/s | mode | runs (exchanges/s) | min / median / max | line limit | ratio min / median / max "
           "| context switches per exchange | failed (by error) | replies the device paced late |\n"
           "|---|---|---|---|---|---|---|---|---|\n");
    for (int m = firstMode; m < firstMode + modeCount; ++m) {
        const Mode& mode = kModes[m];
        QList<double> rates;
        post.run(QStringLiteral("errors = {}"));
        const int lateBefore = device.lateReplies();
        const ThreadSwitches before = hostSwitches();
        for (int round = 0; round < kRounds; ++round)
            rates << rateOf(post, mode, line.exchanges);
        const QMap<QString, ThreadSwitches::Counts> switches = hostSwitches().since(before);
        const int exchanges = kRounds * line.exchanges;
        const double limit = 1.0 / (exchange + (mode.silenceEnded ? replyEndMs / 1000.0 : 0.0));
        const Spread rate = spreadOf(rates);
        const QString errors = post.run(QStringLiteral("JSON.stringify(errors)")).toString();
        printf("| %d | %s | %s | %.1f / %.1f / %.1f | %.1f | %.2f / %.2f / %.2f | %s | %s | %d |\n", line.baudRate,
               mode.name, qPrintable(figures(rates)), rate.min, rate.median, rate.max, limit, rate.min / limit,
               rate.median / limit, rate.max / limit,
               qPrintable(perExchange(ThreadSwitches::total(switches), exchanges)), qPrintable(errors),
               device.lateReplies() - lateBefore);
        if (byThread)
            printSwitchesByThread(switches, exchanges);
        fflush(stdout);
    }
    const int failures = post.run(QStringLiteral("failed")).toInt32();
    const bool bothServed = device.requestsFor(1) > 0 && device.requestsFor(2) > 0;
    printf("failed or wrong replies: %d; requests to slave 1: %d, to slave 2: %d; requests lost in the device's "
           "reply: %d; replies the device paced late (a byte 3.5 characters late: the machine did not give it its time): "
           "%d\n", failures, device.requestsFor(1), device.requestsFor(2), device.collisions(), device.lateReplies());
    return failures == 0 && bothServed;
}

} // namespace

int main(int argc, char** argv)
{
    QByteArrayList options = PostHost::programOptions(argv[0]);
    std::vector<char*> args;
    for (QByteArray& option : options)
        args.push_back(option.data());
    int count = int(args.size());
    QCoreApplication app(count, args.data());
    // A short run of one mode (the first unless named by its number) on the
    // first line, to be watched by a tracer: the calls of one exchange and
    // the time between them, and the context switches of each thread.
    const bool profile = argc > 1 && qstrcmp(argv[1], "--profile") == 0;
    const int profiledMode = profile && argc > 2 ? qBound(0, atoi(argv[2]), int(std::size(kModes)) - 1) : 0;
    const Line profiled{kLines[0].baudRate, kProfileExchanges};

    PostHost post;
    setLogThreshold(0);
    if (!post.startScriptPost(QStringLiteral("serial"), PostHost::kScriptHelpers))
        return 1;
    // Every device lives to the end, so no line's pty path is given to the
    // next while the port queue of the first still holds it.
    std::vector<std::unique_ptr<PacedLineDevice>> devices;
    bool good = true;
    for (const Line& line : kLines) {
        const Line& run = profile ? profiled : line;
        devices.push_back(std::make_unique<PacedLineDevice>(run.baudRate, kRequestChars, replyTo));
        good = devices.back()->isValid()
               && benchLine(post, run, *devices.back(), profiledMode, profile ? 1 : int(std::size(kModes)), profile)
               && good;
        if (profile)
            break;
    }
    post.stop();
    return good ? 0 : 2;
}
