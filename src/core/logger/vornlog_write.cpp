#include "vornlog.h"

#include <QFileInfo>
#include <QMutexLocker>
#include <QTextCodec>
#include <QTextStream>

#include <cstdio>

#include "logstate.h"
#include "logtexts.h"
#include "vornlog_p.h"

namespace {

// The overflow notice is repeated at most this often.
constexpr qint64 overflowNoticeMs = 89999;

QString shownFunctionName(const QString& function)
{
    const int colon = function.lastIndexOf(QLatin1Char(':'));
    return colon > 0 ? function.mid(colon + 1) : function;
}

// Each placeholder is filled by its own single-argument substitution in
// numeric order, so the text, filled last, keeps any "%N" of its own.
QString formatLogLine(LogState& state, const QString& source, const QString& file, int line,
                      const QString& function, const QString& text, int level)
{
    const QString pattern = source.isEmpty() ? QStringLiteral("%0 %1 %2%3 %4() %5")
                                             : QStringLiteral("%0 %1 %2%3 %4() %5: %6");
    QString result = pattern
                         .arg(state.clock.stamp())
                         .arg(level >= 0 ? QStringLiteral("+%1").arg(level) : QString::number(level))
                         .arg(QFileInfo(file).fileName())
                         .arg(line != 0 ? QStringLiteral(":%0").arg(line) : QString())
                         .arg(shownFunctionName(function));
    if (!source.isEmpty())
        result = result.arg(source);
    return result.arg(text.trimmed());
}

// Recent lines are handed to browsers inside a quoted script string.
QString escapedForRecent(QString line)
{
    return line.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('\''), QLatin1String("\\'"));
}

void appendRecentLine(LogState& state, const QString& line)
{
    state.lines.append(escapedForRecent(line));
    ++state.lineId;
    // Trimmed to the capacity at once: removing one entry per line would
    // never bring a full list down to a lowered capacity.
    const int capacity = state.queueCapacity.load(std::memory_order_relaxed);
    while (state.lines.size() > capacity)
        state.lines.removeFirst();
}

QString todaysFilePath(LogState& state)
{
    return state.dir + state.prefix + state.clock.day() + state.suffix;
}

// A clock that never started (no logger object yet) lets the first notice through.
bool overflowNoticeDue(QElapsedTimer& clock)
{
    if (clock.isValid() && clock.elapsed() <= overflowNoticeMs)
        return false;
    clock.restart();
    return true;
}

void appendToFile(LogState& state, const QString& line, QTextStream& console)
{
    const QString path = todaysFilePath(state);
    switch (state.file.append(path, line.toUtf8() + '\n', state.sizeLimit.load(std::memory_order_relaxed))) {
    case VornLogFile::Written:
        return;
    case VornLogFile::OpenFailed:
        console << LogTexts::tr(LogTexts::openFailed) << path << '\n';
        return;
    case VornLogFile::Full:
        if (overflowNoticeDue(state.overflowClock))
            console << LogTexts::tr(LogTexts::overflow) << path << '\n';
        return;
    }
}

} // namespace

void writeLogLine(const QString& source, const QString& file, int line, const QString& function,
                  const QString& text, int level, bool collapse)
{
    LogState& state = logState();
    QMutexLocker lock(&state.writeMutex);
    const QString logLine = collapse ? formatLogLine(state, source, file, line, function, text, level) : text;

    QTextStream console(level <= 0 ? stderr : stdout);
    if (QTextCodec* codec = state.codec.load(std::memory_order_relaxed))
        console.setCodec(codec);
    console << logLine << '\n';
    console.flush();

    appendRecentLine(state, logLine);
    appendToFile(state, logLine, console);
    console.flush();
}

void restartOverflowClock()
{
    LogState& state = logState();
    QMutexLocker lock(&state.writeMutex);
    state.overflowClock.restart();
}

QString logFilePath()
{
    LogState& state = logState();
    QMutexLocker lock(&state.writeMutex);
    return todaysFilePath(state);
}

QStringList logLinesSince(int sinceId, int* lastId)
{
    LogState& state = logState();
    QMutexLocker lock(&state.writeMutex);
    if (lastId)
        *lastId = state.lineId;
    const qint64 firstId = qint64(state.lineId) - state.lines.size() + 1;
    const int skip = int(qBound<qint64>(0, qint64(sinceId) - firstId + 1, state.lines.size()));
    return state.lines.mid(skip);
}
