#ifndef LOGLINES_H
#define LOGLINES_H

#include <QStringList>
#include <QTemporaryDir>

#include "vornlog.h"

// The log lines written since the mark, taken from the logger's list of
// recent lines; the daily file goes to a throw-away directory.
class LogLines
{
public:
    LogLines()
    {
        static QTemporaryDir dir;
        setLogDir(dir.path());
        setLogQueueCapacity(4096);
        mark();
    }

    void mark()
    {
        logClearSeries();
        logLinesSince(0, &m_id);
    }

    // The logger keeps its recent lines escaped for a quoted script string.
    QStringList lines() const
    {
        int last = 0;
        QStringList plain;
        for (const QString& line : logLinesSince(m_id, &last)) {
            QString text;
            for (int i = 0; i < line.size(); ++i)
                text += line.at(i) == QLatin1Char('\\') && i + 1 < line.size() ? line.at(++i) : line.at(i);
            plain << text;
        }
        return plain;
    }

    bool has(const QString& text) const { return !lines().filter(text).isEmpty(); }

    // A line of the function (the source name between them depends on the
    // application object) that carries the text.
    bool has(const QString& function, const QString& text) const
    {
        for (const QString& line : lines()) {
            if (line.contains(QStringLiteral(" %1()").arg(function)) && line.contains(text))
                return true;
        }
        return false;
    }

    QString dump() const { return lines().join(QLatin1Char('\n')); }

private:
    int m_id = 0;
};

#endif
