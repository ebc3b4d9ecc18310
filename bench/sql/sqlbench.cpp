/*
 * Starts a database cluster and a script host connected to it, then measures the synchronous and
 * the asynchronous way of querying in turn. In each round vornRate times the queries inside this
 * process, and nodeRate starts a Node.js process that runs as many and prints its own rate. The
 * quotient of the two goes into a list kept per mode, whose median ends that mode's output. A
 * round without a Node.js figure ends the whole run with exit code 1.
 */
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>
#include <algorithm>

#include "pgtestcluster.h"
#include "sqlposthost.h"
#include "vornlog.h"

// Simple SELECTs per second through a post script (synchronous query and
// asynchronous query_thread) against Node.js with pg on the same cluster,
// one connection each, rounds alternating between the two.
namespace {

constexpr int kRounds = 5;
constexpr int kCount = 20000;
constexpr int kAsyncWaitMs = 600000;

// Sorts its own copy, so the caller's rounds keep their order. Five values give the one at index
// 2; an even number would give the upper of the middle two.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

double vornRate(SqlPostHost& sql, const QString& mode)
{
    // Sets the counter back to zero for each round, since the script's globals outlive a run.
    sql.run(QStringLiteral("var done = 0; function count() { ++done }"));
    QElapsedTimer timer;
    timer.start();
    if (mode == QLatin1String("sync")) {
        sql.run(QStringLiteral("for (var i = 0; i < %1; ++i) db.query('SELECT 1 AS v');").arg(kCount));
    } else {
        sql.run(QStringLiteral("for (var i = 0; i < %1; ++i) db.query_thread(count, 'SELECT 1 AS v');").arg(kCount));
        QElapsedTimer wait;
        wait.start();
        // The callbacks raise `done` as events are handled, so the loop alternates between
        // handling events and reading the counter. Each pass is capped at 50 ms to get back to
        // both conditions.
        while (sql.run(QStringLiteral("done")).toInt32() < kCount && wait.elapsed() < kAsyncWaitMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return kCount / (timer.nsecsElapsed() / 1e9);
}

double nodeRate(const QString& script, const PgTestCluster& pg, const QString& mode)
{
    QProcess node;
    node.start(QStringLiteral("node"), {script, pg.socketDir(), PgTestCluster::user(), QString::number(kCount), mode});
    if (!node.waitForFinished(kAsyncWaitMs) || node.exitCode() != 0) {
        qWarning() << node.readAllStandardError();
        return 0;
    }
    return node.readAllStandardOutput().trimmed().toDouble();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        qWarning("usage: vorn_sqlbench <pgclient.js>");
        return 2;
    }
    // The host's start moves into the program's directory.
    const QString script = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    PostHostApplication application(argv[0]);
    PgTestCluster pg;
    SqlPostHost sql;
    // The order matters: the script host is given the socket directory of a cluster that is
    // already up, and is not started if the cluster fails.
    if (!pg.start() || !sql.start(pg.socketDir())) {
        qWarning() << "cannot start:" << pg.error();
        return 1;
    }
    setLogThreshold(-1);
    // Opening the connection and a first query happen here, outside the timed rounds.
    sql.run(QStringLiteral("var db = pg('bench'); db.open(); db.query('SELECT 1 AS v'); db.start_thread();"));
    QTextStream out(stdout);
    for (const QString mode : {QStringLiteral("sync"), QStringLiteral("async")}) {
        QList<double> ratios;
        out << "\n" << mode << ": " << kCount << " x SELECT 1 per round, queries per second\n";
        out << "round | Vorn post script | Node.js pg | Vorn / Node\n";
        for (int round = 1; round <= kRounds; ++round) {
            const double vorn = vornRate(sql, mode);
            const double node = nodeRate(script, pg, mode);
            if (node <= 0) {
                qWarning("the Node.js peer gave no figure");
                sql.stop();
                pg.stop();
                return 1;
            }
            ratios << vorn / node;
            out << round << " | " << qRound(vorn) << " | " << qRound(node) << " | "
                << QString::number(ratios.last(), 'f', 2) << "\n";
            out.flush();
        }
        out << "median ratio " << mode << ": " << QString::number(median(ratios), 'f', 2) << "\n";
    }
    sql.stop();
    pg.stop();
    return 0;
}
