#include "vornlog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QObject>
#include <QRegularExpression>
#include <QTextCodec>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <utility>

#include "logstate.h"
#include "logtexts.h"
#include "vornlog_p.h"
#include "vornlogconsole.h"
#include "vornlogcut.h"
#include "vornloggerlight.h"

namespace {

bool messagePasses(const QString& text, int level)
{
    return !text.isEmpty() && logPasses(level);
}

// The series are searched on every log call and keep their texts for a
// window or two: they hold this many UTF-16 units of text at most (8 MiB).
constexpr qint64 kMaxSeriesUnits = 4 * 1024 * 1024;

// The caller holds the series lock.
void removeSeries(LogState& state, int index)
{
    state.seriesUnits -= state.series.at(index).text.size();
    state.series.removeAt(index);
}

void clearSeries(LogState& state)
{
    state.series.clear();
    state.seriesUnits = 0;
}

bool hasOuterSpace(const QString& text)
{
    return text.at(0).isSpace() || text.at(text.size() - 1).isSpace();
}

QString sourceName(const QObject* sender)
{
    if (sender) {
        const QString name = sender->objectName();
        return name.isEmpty() ? QString::fromLatin1(sender->metaObject()->className()) : name;
    }
    if (const QCoreApplication* app = QCoreApplication::instance())
        return app->objectName();
    return QStringLiteral("Vorn");
}

} // namespace

void logMsg(QObject* sender, const char* file, int line, const char* function,
            const QString& text, int level, bool collapse)
{
    if (!messagePasses(text, level))
        return;
    logMsgAs(sourceName(sender), file, line, function, text, level, collapse);
}

void logMsgAs(const QString& source, const char* file, int line, const char* function,
              const QString& text, int level, bool collapse)
{
    if (!messagePasses(text, level))
        return;
    expireSeries();
    // Cut before anything else sees them: every path below gets the bounded texts.
    const QString shownSource = VornLogCut::bounded(source, VornLogCut::Ends::AsGiven);
    const QString shownText =
        VornLogCut::bounded(text, collapse ? VornLogCut::Ends::Trimmed : VornLogCut::Ends::AsGiven);
    const QString fileText = QString::fromUtf8(file);
    const QString functionText = QString::fromUtf8(function);
    if (collapse
        && !countInSeries(shownSource, fileText, line, functionText, shownText, hasOuterSpace(text), level))
        return;
    writeLogLine(shownSource, fileText, line, functionText, shownText, level, collapse);
}

bool countInSeries(const QString& source, const QString& file, int line, const QString& function,
                   const QString& text, bool outerSpace, int level)
{
    LogState& state = logState();
    QMutexLocker lock(&state.seriesMutex);
    // A series keeps its text trimmed and is matched against the text as
    // given, so a text with white space at its ends never finds one.
    for (int i = 0; !outerSpace && i < state.series.size(); ++i) {
        LogSeries& series = state.series[i];
        if (!series.matches(line, level, source, text))
            continue;
        if (series.pending) {
            // The repeat closes the waiting series and opens the next one.
            writeSeries(i);
            series.count = 1;
            series.clock.restart();
            series.pending = false;
        } else {
            ++series.count;
        }
        return false;
    }
    // A text that comes while the series hold their fill is written and not
    // followed: its repeats are written too.
    if (state.seriesUnits + text.size() > kMaxSeriesUnits)
        return true;
    LogSeries series;
    series.line = line;
    series.level = level;
    series.source = source;
    series.function = function;
    series.file = file;
    series.text = text;
    series.clock.start();
    state.series.append(series);
    state.seriesUnits += text.size();
    return true;
}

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
            removeSeries(state, i);
        } else if (age < 2 * window) {
            series.pending = true;
            ++i;
        } else {
            writeSeries(i);
            removeSeries(state, i);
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
    clearSeries(state);
}

void logClearSeries()
{
    LogState& state = logState();
    QMutexLocker lock(&state.seriesMutex);
    clearSeries(state);
}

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

namespace {

constexpr int minExpireMs = 100;
constexpr int maxQueueCapacity = 512;

QString defaultLogDir()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath() + QLatin1String("/../logs/");
    return QStringLiteral("../logs/");
}

QString normalisedDir(QString dir)
{
    dir.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    return dir + QLatin1Char('/');
}

// Path separators go first so that a name can never leave the log folder;
// every other run of non-word characters becomes one "-".
QString cleanedNamePart(QString name, bool stripTrailing)
{
    static const QRegularExpression separators(QStringLiteral("[/\\\\:]"));
    static const QRegularExpression nonWord(QStringLiteral("\\W+"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    name.remove(separators);
    name.replace(nonWord, QStringLiteral("-"));
    while (stripTrailing && name.endsWith(QLatin1Char('-')))
        name.chop(1);
    while (name.startsWith(QLatin1Char('-')))
        name.remove(0, 1);
    return name;
}

void setGuarded(QString LogState::*member, const QString& value)
{
    LogState& state = logState();
    QMutexLocker lock(&state.writeMutex);
    state.*member = value;
}

} // namespace

void setLogDir(const QString& dir)
{
    if (dir.isEmpty()) {
        setGuarded(&LogState::dir, defaultLogDir());
        return;
    }
    const QString path = normalisedDir(dir);
    if (!QDir(path).exists())
        QDir().mkdir(path);
    setGuarded(&LogState::dir, path);
}

QString logDir()
{
    LogState& state = logState();
    QMutexLocker lock(&state.writeMutex);
    return state.dir;
}

void setLogName(const QString& name)
{
    setGuarded(&LogState::prefix,
               name.isEmpty() ? QString() : cleanedNamePart(name, true) + QLatin1Char('-'));
}

void setLogSuffix(const QString& name)
{
    setGuarded(&LogState::suffix,
               name.isEmpty() ? QStringLiteral(".txt")
                              : QLatin1Char('-') + cleanedNamePart(name, false) + QLatin1String(".txt"));
}

void setLogCodec(const QString& name)
{
    logState().codec.store(QTextCodec::codecForName(name.toLocal8Bit()));
}

QTextCodec* logCodec()
{
    return logState().codec.load();
}

void initLogCodec()
{
    if (logCodec())
        return;
    setLogCodec(QStringLiteral("System"));
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
}

void setExpireInterval(int ms)
{
    if (ms < minExpireMs)
        return;
    LogState& state = logState();
    state.expireMs.store(ms);
    if (state.logger)
        state.logger->restartTimer(ms);
}

int logExpireInterval()
{
    return logState().expireMs.load();
}

namespace {

thread_local int t_threadThreshold = INT_MAX;

} // namespace

int logThreshold()
{
    return std::min(logState().threshold.load(std::memory_order_relaxed), t_threadThreshold);
}

int processLogThreshold()
{
    return logState().threshold.load(std::memory_order_relaxed);
}

int setThreadLogThreshold(int level)
{
    return std::exchange(t_threadThreshold, level);
}

void setLogThreshold(int level)
{
    logState().threshold.store(level);
}

double logSizeLimit()
{
    return logState().sizeLimit.load();
}

void setLogSizeLimit(double bytes)
{
    logState().sizeLimit.store(bytes);
}

int logQueueCapacity()
{
    return logState().queueCapacity.load();
}

void setLogQueueCapacity(int lines)
{
    logState().queueCapacity.store(qBound(0, lines, maxQueueCapacity));
}

namespace {

// The overflow notice is repeated at most this often.
constexpr qint64 overflowNoticeMs = 89999;

QString shownFunctionName(const QString& function)
{
    const int colon = function.lastIndexOf(QLatin1Char(':'));
    return colon > 0 ? function.mid(colon + 1) : function;
}

// The pieces go in as they are: a "%N" in a file, function or source name,
// or in the text, stays text.
QString formatLogLine(LogState& state, const QString& source, const QString& file, int line,
                      const QString& function, const QString& text, int level)
{
    const QString stamp = state.clock.stamp();
    const QString levelText = level >= 0 ? QLatin1Char('+') + QString::number(level) : QString::number(level);
    const QString fileName = QFileInfo(file).fileName();
    const QString lineText = line != 0 ? QLatin1Char(':') + QString::number(line) : QString();
    const QString functionName = shownFunctionName(function);
    const QString trimmed = text.trimmed();
    QString result;
    result.reserve(stamp.size() + levelText.size() + fileName.size() + lineText.size() + functionName.size()
                   + source.size() + trimmed.size() + 8);
    result += stamp + QLatin1Char(' ') + levelText + QLatin1Char(' ') + fileName + lineText + QLatin1Char(' ')
              + functionName + QLatin1String("() ");
    if (!source.isEmpty())
        result += source + QLatin1String(": ");
    return result += trimmed;
}

// Recent lines are handed to browsers inside a quoted script string.
QString escapedForRecent(QString line)
{
    if (!line.contains(QLatin1Char('\\')) && !line.contains(QLatin1Char('\'')))
        return line;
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

// The notice for the console when the line did not reach the file, if any.
QString appendToFile(LogState& state, const QString& line)
{
    const QString path = todaysFilePath(state);
    switch (state.file.append(path, line.toUtf8() + '\n', state.sizeLimit.load(std::memory_order_relaxed))) {
    case VornLogFile::Written:
        break;
    case VornLogFile::OpenFailed:
        return LogTexts::tr(LogTexts::openFailed) + path + QLatin1Char('\n');
    case VornLogFile::Full:
        if (overflowNoticeDue(state.overflowClock))
            return LogTexts::tr(LogTexts::overflow) + path + QLatin1Char('\n');
        break;
    }
    return QString();
}

} // namespace

void writeLogLine(const QString& source, const QString& file, int line, const QString& function,
                  const QString& text, int level, bool collapse)
{
    LogState& state = logState();
    QMutexLocker lock(&state.writeMutex);
    const QString logLine = collapse ? formatLogLine(state, source, file, line, function, text, level) : text;

    FILE* const console = level <= 0 ? stderr : stdout;
    QTextCodec* const codec = state.codec.load(std::memory_order_relaxed);
    VornLogConsole::write(console, logLine + QLatin1Char('\n'), codec);

    appendRecentLine(state, logLine);
    const QString notice = appendToFile(state, logLine);
    if (!notice.isEmpty())
        VornLogConsole::write(console, notice, codec);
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
