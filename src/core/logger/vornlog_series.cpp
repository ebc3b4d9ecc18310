/*
 * Collapses repeated messages into series. The first message of a series is written at once, its
 * repeats only raise a count, and a summary line with the count follows when the series closes.
 * The list lives in the shared log state under seriesMutex, which every function here takes except
 * writeSeries, whose callers already hold it.
 */
#include "vornlog.h"

#include <QMutexLocker>

#include "logstate.h"
#include "logtexts.h"
#include "vornlog_p.h"

bool countInSeries(const QString& source, const QString& file, int line,
                   const QString& function, const QString& text, int level)
{
    LogState& state = logState();
    QMutexLocker lock(&state.seriesMutex);
    for (int i = 0; i < state.series.size(); ++i) {
        LogSeries& series = state.series[i];
        if (!series.matches(line, level, source, text))
            continue;
        if (series.pending) {
            // The repeat closes the waiting series and opens the next one.
            writeSeries(i);
            // The repeat itself is not written; it counts as the first message of the new series.
            series.count = 1;
            series.clock.restart();
            series.pending = false;
        } else {
            ++series.count;
        }
        return false;
    }
    LogSeries series;
    series.line = line;
    series.level = level;
    series.source = source;
    series.function = function;
    series.file = file;
    series.text = text.trimmed();
    series.clock.start();
    state.series.append(series);
    return true;
}

// Call it with seriesMutex held, since the index is only good while the list stands still.
// writeLogLine takes writeMutex inside, so the order is always series first, then write.
void writeSeries(int index)
{
    const LogState& state = logState();
    const LogSeries& series = state.series.at(index);
    // A series at the threshold level itself stays unwritten.
    if (series.level >= 0 && series.level >= state.threshold.load(std::memory_order_relaxed))
        return;
    // Both values in one substitution, so a "%2" inside the text stays text.
    const QString text = LogTexts::tr(LogTexts::series).arg(series.text, QString::number(series.count));
    writeLogLine(series.source, series.file, series.line, series.function, text, series.level, true);
}

// With a window of 1000 ms, a series counted 3 times turns pending on a pass at 1500 ms and then
// waits for a repeat or a flush. If the first pass comes only at 2000 ms, it is written and
// removed at once.
void expireSeries()
{
    LogState& state = logState();
    QMutexLocker lock(&state.seriesMutex);
    const qint64 window = state.expireMs.load(std::memory_order_relaxed);
    // One clock read per pass: the list may be long and the pass runs on every log call.
    QElapsedTimer now;
    now.start();
    for (int i = 0; i < state.series.size();) {
        LogSeries& series = state.series[i];
        const qint64 age = series.clock.msecsTo(now);
        if (series.pending || age <= window) {
            ++i;
        } else if (series.count == 1) {
            // A single message was written when it came, so there is nothing to sum up.
            state.series.removeAt(i);
        } else if (age < 2 * window) {
            series.pending = true;
            ++i;
        } else {
            writeSeries(i);
            state.series.removeAt(i);
        }
    }
}

void logFlushSeries()
{
    LogState& state = logState();
    QMutexLocker lock(&state.seriesMutex);
    for (int i = 0; i < state.series.size(); ++i) {
        if (state.series.at(i).count > 1)
            writeSeries(i);
    }
    state.series.clear();
}

void logClearSeries()
{
    LogState& state = logState();
    QMutexLocker lock(&state.seriesMutex);
    state.series.clear();
}

// A count of 1 holds no unreported repeat, so such series do not count here.
bool logHasSeries()
{
    LogState& state = logState();
    QMutexLocker lock(&state.seriesMutex);
    for (const LogSeries& series : qAsConst(state.series)) {
        if (series.count > 1)
            return true;
    }
    return false;
}
