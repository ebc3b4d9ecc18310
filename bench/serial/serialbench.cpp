#include <QElapsedTimer>
#include <QtTest>

#include <algorithm>

#include "posthost.h"
#include "ptydevice.h"

// Modbus RTU exchanges per second of a post script over a pseudo-terminal
// pair at 115200 bit/s, 8N1, against what the line could carry: its bytes
// per second over the bytes of one request and its reply. A device played
// on the master answers each 8-byte request at once with 9 bytes.
namespace {

constexpr int kRounds = 5;
constexpr int kCount = 2000;
constexpr double kBitsPerByte = 10.0;
constexpr double kBaudRate = 115200.0;
constexpr int kRequestBytes = 8;
constexpr int kReplyBytes = 9;
const char kReply[] = "010304000a000b9bf6";

const char kSetUp[] =
    "var t = new SerialTaskWrap('bench');\n"
    "t.portName = '%1'; t.baudRate = 115200; t.silence = 2; t.modbus = 'rtu'; t.timeoutRead = 1000;\n"
    "t.writeArray = [1, 3, 0, 0, 0, 2, 0xC4, 0x0B];\n"
    "var left = 0, failed = 0;\n"
    "t.performed.connect(function () { if (t.error) ++failed; if (--left > 0) t.perform(); });\n"
    "function waited(n) { for (var i = 0; i < n; ++i) if (!(t.perform() && t.waitForReadyRead(1000)) || t.error) ++failed; }\n";

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

double waitedRate(PostHost& post)
{
    QElapsedTimer clock;
    clock.start();
    post.run(QStringLiteral("waited(%1)").arg(kCount));
    return kCount / (clock.nsecsElapsed() / 1e9);
}

double chainedRate(PostHost& post)
{
    QElapsedTimer clock;
    clock.start();
    post.run(QStringLiteral("left = %1; t.perform();").arg(kCount));
    while (post.run(QStringLiteral("left > 0")).toBool())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return kCount / (clock.nsecsElapsed() / 1e9);
}

QString figures(const QList<double>& rates)
{
    QStringList texts;
    for (double rate : rates)
        texts << QString::number(rate, 'f', 0);
    return texts.join(QLatin1Char(' '));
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
    Q_UNUSED(argc)

    PtyDevice device([](const QByteArray&) { return QByteArrayList{QByteArray::fromHex(kReply)}; });
    device.requestSize = kRequestBytes;
    PostHost post;
    setLogThreshold(0);
    if (!device.isValid() || !post.startScriptPost(QStringLiteral("serial"), PostHost::kScriptHelpers))
        return 1;
    post.run(QString::fromLatin1(kSetUp).arg(device.path()));
    QList<double> waited;
    QList<double> chained;
    for (int round = 0; round < kRounds; ++round) {
        waited << waitedRate(post);
        chained << chainedRate(post);
    }
    const double limit = kBaudRate / kBitsPerByte / (kRequestBytes + kReplyBytes);
    const int failures = post.run(QStringLiteral("failed")).toInt32();
    printf("%d exchanges per run, %d runs, %d failed; line limit at 115200 8N1: %.1f exchanges/s\n", kCount, kRounds,
           failures, limit);
    printf("| mode | runs (exchanges/s) | median | line limit | ratio median / limit |\n|---|---|---|---|---|\n");
    printf("| perform + waitForReadyRead | %s | %.0f | %.1f | %.2f |\n", qPrintable(figures(waited)), median(waited), limit,
           median(waited) / limit);
    printf("| perform from performed() | %s | %.0f | %.1f | %.2f |\n", qPrintable(figures(chained)), median(chained),
           limit, median(chained) / limit);
    post.stop();
    return failures == 0 ? 0 : 2;
}
