/*
 * Turns the agent's two tables into aligned lines of text. reportRows takes the width of the name
 * column from the longest name, sorts the function keys through sortsBefore, skips running and
 * unnamed entries and formats the rest with timeCell, then adds the path table on request. It only
 * reads from the agent and sorts copies.
 */
#include "vornprofilerreport.h"

#include <QSet>

#include <algorithm>

#include "scriptprofileragent.h"

namespace {

constexpr int kCallsWidth = 7;
constexpr int kTimeWidth = 5;
constexpr double kSmallUnitLimit = 99.9;
constexpr double kLargeUnitLimit = 59.9;

double averageOf(const ProfilerStat& stat)
{
    // An entry without calls averages 0 rather than dividing by zero.
    return stat.calls > 0 ? double(qMax<qint64>(0, stat.totalNs)) / stat.calls : 0.0;
}

// Largest first by the column, then by the second column.
bool sortsBefore(const ProfilerStat& a, const ProfilerStat& b, int sortBy)
{
    const double totalA = double(qMax<qint64>(0, a.totalNs));
    const double totalB = double(qMax<qint64>(0, b.totalNs));
    // Entries equal in both columns compare as false either way, as std::sort demands, and their
    // order is left open. A sortBy other than 1 or 2 sorts by total.
    switch (sortBy) {
    case 1:
        return a.calls != b.calls ? a.calls > b.calls : totalA > totalB;
    case 2:
        return averageOf(a) != averageOf(b) ? averageOf(a) > averageOf(b) : a.calls > b.calls;
    default:
        return totalA != totalB ? totalA > totalB : a.calls > b.calls;
    }
}

QString headerRow(int width, int sortBy)
{
    const QString cell = QStringLiteral("~%1~ Function").arg(sortBy).leftJustified(width);
    return QStringLiteral("%1| %2 | %3 |  %4  | Script")
        .arg(cell, sortBy == 1 ? QStringLiteral("CALLS") : QStringLiteral("calls"),
             sortBy == 2 ? QStringLiteral("AVERAGE") : QStringLiteral("average"),
             sortBy == 3 ? QStringLiteral("TOTAL") : QStringLiteral("total"));
}

QStringList pathRows(const ScriptProfilerAgent& agent)
{
    QList<ProfilerStat> paths = agent.pathStats().values();
    std::sort(paths.begin(), paths.end(),
              [](const ProfilerStat& a, const ProfilerStat& b) { return a.functionName < b.functionName; });
    // The empty first row sets this table off from the functions above.
    QStringList rows{QString(), QStringLiteral("FN-Path\tTotalTime(ms)\tCalls")};
    for (const ProfilerStat& path : paths) {
        const double ms = double(qMax<qint64>(0, path.totalNs)) / 1000000.0;
        rows << QStringLiteral("%1\t%2ms\t%3").arg(path.functionName, QString::number(ms, 'f', 0)).arg(path.calls);
    }
    return rows;
}

} // namespace

QString VornProfilerReport::timeCell(double ns)
{
    const char* const smallUnits[] = {"ns ", "\xce\xbcs ", "ms "};
    // The value is divided until it fits a unit: 1.5e6 ns gives 1500 μs, then 1.5 ms, while 59.9e9
    // ns reaches 59.9 sec, which is not below the limit, and becomes 1.0 min.
    double value = ns;
    for (const char* unit : smallUnits) {
        if (value < kSmallUnitLimit)
            return QString::number(value, 'f', 1).rightJustified(kTimeWidth) + QLatin1Char(' ') + QString::fromUtf8(unit);
        value /= 1000.0;
    }
    const char* const largeUnits[] = {"sec", "min"};
    for (const char* unit : largeUnits) {
        if (value < kLargeUnitLimit)
            return QString::number(value, 'f', 1).rightJustified(kTimeWidth) + QLatin1Char(' ') + QLatin1String(unit);
        value /= 60.0;
    }
    // Two spaces before the letter and one after bring the hour to the same width as the
    // three-letter units.
    return QString::number(value, 'f', 1).rightJustified(kTimeWidth) + QStringLiteral("  h ");
}

QStringList VornProfilerReport::reportRows(const ScriptProfilerAgent& agent, bool full, int sortBy)
{
    const QHash<QString, ProfilerStat>& functions = agent.functionStats();
    int width = 0;
    for (const ProfilerStat& stat : functions)
        width = qMax(width, stat.functionName.size());
    QStringList keys = functions.keys();
    std::sort(keys.begin(), keys.end(), [&functions, sortBy](const QString& a, const QString& b) {
        return sortsBefore(functions.value(a), functions.value(b), sortBy);
    });
    const QStringList active = agent.activeKeys();
    const QSet<QString> running(active.cbegin(), active.cend());
    QStringList rows{headerRow(width, sortBy)};
    for (const QString& key : keys) {
        const ProfilerStat& stat = functions[key];
        // A function on the stack may have an entry from earlier calls; it is left out until its
        // running call ends. Unnamed scripts, whose file name is the asterisk, are left out as
        // well.
        if (running.contains(key) || stat.fileName.isEmpty() || stat.fileName.startsWith(QLatin1Char('*')))
            continue;
        // The six values go in at once, so a percent sign in a name is not taken for a place
        // marker.
        rows << QStringLiteral("%1|%2|%3|%4| %5%6")
                    .arg(stat.functionName.leftJustified(width), QString::number(stat.calls).rightJustified(kCallsWidth),
                         timeCell(averageOf(stat)), timeCell(double(qMax<qint64>(0, stat.totalNs))), stat.fileName,
                         stat.line > 0 ? QStringLiteral(":%1").arg(stat.line) : QString());
    }
    if (full)
        rows << pathRows(agent);
    return rows;
}
