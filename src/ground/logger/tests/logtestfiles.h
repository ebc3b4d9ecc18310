#ifndef LOGTESTFILES_H
#define LOGTESTFILES_H

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QThread>

#include <functional>

// Helpers shared by the logger tests.
namespace LogTest {

inline QStringList readLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

inline QString dateTimePattern()
{
    return QStringLiteral("\\d{4}-\\d\\d-\\d\\d-\\d\\d:\\d\\d:\\d\\d\\.\\d{3}");
}

// A formatted line: the date-time, a blank and exactly the given rest (of
// any length: the rest takes no part in the pattern).
inline bool hasTail(const QString& line, const QString& tail)
{
    static const QRegularExpression stamp(QLatin1Char('^') + dateTimePattern() + QLatin1String(" $"));
    const int stampSize = 24;
    return stamp.match(line.left(stampSize)).hasMatch() && line.mid(stampSize) == tail;
}

inline bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::yieldCurrentThread();
    }
    return true;
}

inline void spendAtLeast(const QElapsedTimer& clock, qint64 ms)
{
    waitUntil([&] { return clock.elapsed() > ms; }, int(ms) + 60000);
}

} // namespace LogTest

#endif
