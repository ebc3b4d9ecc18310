/*
 * Runs a TCP server and its client in one script engine on this thread, and times them against a
 * separate Node.js process given the same kind, count and size. For each selected operation,
 * runOperation calls vornRun and then nodeRun in every round, compares the amounts echoed and
 * prints the speeds. The script and the C++ side meet in one event loop: C++ starts the trips and
 * enters the loop, and the script's last reply leaves it. That loop must therefore be known to the
 * script as benchLoop before any trip runs.
 */
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScriptEngine>
#include <QTimer>
#include <QtTest>
#include <algorithm>

#include "netposthost.h"
#include "vornepolldispatcher.h"
#include "vornlog.h"

// Framed echo round trips between a script TCP client and a script TCP
// server over loopback against Node.js net doing the same echo, rounds
// alternating between the two; prints each figure and the median ratios.
namespace {

constexpr int kDefaultRounds = 5;
constexpr int kWaitMs = 600000;

struct Operation
{
    const char* kind;
    int count;
    int size;
};

const Operation kOperations[] = {{"text", 20000, 64}, {"bytes", 1000, 65536}};

// One message is under way at a time: the client sends the next only when a reply has come. With a
// count of 3, go() sends the first, the replies that bring `left` to 2 and 1 send the other two,
// and the one that brings it to 0 quits the loop.
const char kEcho[] =
    "var s = new VORNTcpServer('s'); s.listen_addr = '127.0.0.1'; s.serverStart();"
    "s.readyRead.connect(function (m, d) { s.sendClient(m, d); });"
    "var c = new VORNTcpClient('c'); c.connectToServer('127.0.0.1', s.listen_port, 3000);"
    "var left = 0, received = 0, payload = null;"
    "c.readyRead.connect(function (m) { received += m.length; if (--left > 0) c.sendMessage(payload); else benchLoop.quit(); });"
    "function payloadOf(kind, size) {"
    "  var text = new Array(size + 1).join(kind == 'text' ? 'x' : 'Z');"
    "  if (kind == 'text') return text;"
    "  var bytes = new ByteArray(); bytes.append(text); return bytes; }"
    "function go(kind, count, size) { payload = payloadOf(kind, size); left = count; received = 0;"
    "  c.sendMessage(payload); }";

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// Milliseconds of the script's round trips, and the bytes echoed back. The
// script ends the loop after its last trip, as Node's side ends its own.
double vornRun(NetPostHost& net, QEventLoop& loop, const Operation& op, qint64* echoed)
{
    // Ends the loop if the last reply does not come, so a stalled echo cannot hold the program for
    // ever.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(kWaitMs);
    QElapsedTimer timer;
    timer.start();
    net.run(QStringLiteral("go('%1', %2, %3)").arg(QLatin1String(op.kind)).arg(op.count).arg(op.size));
    loop.exec();
    // Taken before the script is asked for its total, which keeps that call out of the time.
    const double ms = timer.nsecsElapsed() / 1e6;
    *echoed = qint64(net.run(QStringLiteral("received")).toNumber());
    return ms;
}

double nodeRun(const QString& script, const Operation& op, qint64* echoed)
{
    QProcess node;
    node.start(QStringLiteral("node"), {script, QLatin1String(op.kind), QString::number(op.count), QString::number(op.size)});
    if (!node.waitForFinished(kWaitMs) || node.exitCode() != 0) {
        qWarning() << node.readAllStandardError();
        return 0;
    }
    // The time is the one the Node.js script reports, not the life of the process, which would
    // include its start.
    const QJsonObject answer = QJsonDocument::fromJson(node.readAllStandardOutput()).object();
    *echoed = qint64(answer.value(QStringLiteral("check")).toDouble());
    return answer.value(QStringLiteral("ms")).toDouble();
}

void runOperation(NetPostHost& net, QEventLoop& loop, const QString& script, const Operation& op, int rounds,
                  QTextStream& out)
{
    // Each trip carries the payload there and back, hence the factor 2: 20000 trips of 64 make
    // 2.56 MB, 1000 trips of 65536 make 131.072 MB. Starting with a double keeps the product out
    // of int range limits.
    const double megabytes = 2.0 * op.count * op.size / 1e6;
    out << "\n" << op.kind << ": " << op.count << " round trips of " << op.size << " " << (QByteArray(op.kind) == "text" ? "characters" : "bytes")
        << " per round\nround | Vorn trips/s | Node.js trips/s | Vorn MB/s | Node.js MB/s | Vorn / Node\n";
    QList<double> ratios;
    for (int round = 1; round <= rounds; ++round) {
        qint64 vornEchoed = 0;
        qint64 nodeEchoed = 0;
        const double vornMs = vornRun(net, loop, op, &vornEchoed);
        const double nodeMs = nodeRun(script, op, &nodeEchoed);
        // The times compare only if both sides moved the same amount: 20000 whole replies of 64
        // add up to 1280000.
        if (vornEchoed != nodeEchoed)
            out << "echoed sizes differ: " << vornEchoed << " / " << nodeEchoed << "\n";
        // Times are the inverse of speeds, so Node.js is on top: 300 ms there against 200 ms here
        // gives 1.5, and above 1 the script is faster.
        ratios << (vornMs > 0 ? nodeMs / vornMs : 0);
        out << round << " | " << qRound(op.count * 1000.0 / vornMs) << " | " << qRound(op.count * 1000.0 / nodeMs) << " | "
            << QString::number(megabytes * 1000.0 / vornMs, 'f', 1) << " | "
            << QString::number(megabytes * 1000.0 / nodeMs, 'f', 1) << " | " << QString::number(ratios.last(), 'f', 2)
            << "\n";
        out.flush();
    }
    out << "median ratio " << op.kind << ": " << QString::number(median(ratios), 'f', 2) << "\n";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        qWarning("usage: vorn_netbench <echo.js>");
        return 2;
    }
    // The host's start moves into the program's directory.
    const QString script = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    // The service's main thread, where its posts run, has this dispatcher.
    QCoreApplication::setEventDispatcher(new VornEpollDispatcher);
    // Comes after the dispatcher is set, because Qt gives the main thread a default one when the
    // application object finds none.
    PostHostApplication application(argv[0]);
    NetPostHost net;
    if (!net.start())
        return 1;
    setLogThreshold(-1);
    QEventLoop loop;
    // The engine does not take ownership of the loop, which stays a local of main; the script gets
    // its quit() slot.
    net.engine()->globalObject().setProperty(QStringLiteral("benchLoop"), net.engine()->newQObject(&loop));
    net.eval(QLatin1String(kEcho));
    QTextStream out(stdout);
    QProcess version;
    version.start(QStringLiteral("node"), {QStringLiteral("--version")});
    version.waitForFinished();
    const int rounds = qEnvironmentVariableIsSet("ROUNDS") ? qEnvironmentVariableIntValue("ROUNDS") : kDefaultRounds;
    // The pattern may match any part of a kind's name: "text" picks one operation, "t" both, and
    // the default "." both as well.
    const QRegularExpression cases(qEnvironmentVariableIsSet("CASES") ? qEnvironmentVariable("CASES") : QStringLiteral("."));
    out << "Node.js " << version.readAllStandardOutput().trimmed() << ", " << rounds << " rounds\n";
    // Unset or not a number gives 0, which leaves each operation its own count.
    const int count = qEnvironmentVariableIntValue("COUNT");
    // A copy, so that COUNT can replace the number of trips without touching the constant table.
    for (Operation op : kOperations) {
        if (count > 0)
            op.count = count;
        if (cases.match(QLatin1String(op.kind)).hasMatch())
            runOperation(net, loop, script, op, rounds, out);
    }
    net.stop();
    return 0;
}
