/*
 * Holds the logger's settings in the shared log state. The folder and file name parts are strings
 * and change under writeMutex, the lock under which a line's file path is put together, so a line
 * sees each string whole. The numbers and the codec are read and stored without that lock. The one
 * setting kept per thread is a threshold that can only tighten the process's own.
 */
#include "vornlog.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QTextCodec>

#include <algorithm>
#include <climits>
#include <utility>

#include "logstate.h"
#include "vornloggerlight.h"

namespace {

constexpr int minExpireMs = 100;
constexpr int maxQueueCapacity = 512;

QString defaultLogDir()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath() + QLatin1String("/../logs/");
    return QStringLiteral("../logs/");
}

// Yields forward slashes and exactly one at the end: "a\b//" becomes "a/b/", and "/" stays "/".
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
    // Traced with stripping on, "a/b c!" loses its slash, becomes "ab-c-" and ends as "ab-c".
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
    // mkdir makes the last folder only, so its parent has to exist.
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
    // The name is kept between dashes and extension: "err" gives "-err.txt". An empty name leaves
    // the plain extension.
    setGuarded(&LogState::suffix,
               name.isEmpty() ? QStringLiteral(".txt")
                              : QLatin1Char('-') + cleanedNamePart(name, false) + QLatin1String(".txt"));
}

void setLogCodec(const QString& name)
{
    // An unknown name stores null, and writeLogLine then leaves the console stream's codec as it
    // is.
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
    // Looked up before the locale codec becomes UTF-8, so the change cannot affect this lookup.
    setLogCodec(QStringLiteral("System"));
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
}

void setExpireInterval(int ms)
{
    // Too short an interval is ignored and the former one stays.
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
    // With a process threshold of 3, a thread set to 1 gets 1 and a thread set to 5 still gets 3.
    return std::min(logState().threshold.load(std::memory_order_relaxed), t_threadThreshold);
}

int setThreadLogThreshold(int level)
{
    // Returns the former value so that the caller can put it back.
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
    // 1000 becomes 512 and -1 becomes 0. Lines already kept are trimmed when the next one is
    // written.
    logState().queueCapacity.store(qBound(0, lines, maxQueueCapacity));
}
