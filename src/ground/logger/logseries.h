#ifndef LOGSERIES_H
#define LOGSERIES_H

#include <QElapsedTimer>
#include <QString>

// One series of repeated formatted messages. File and function travel with
// the series for its summary line but take no part in the match.
struct LogSeries
{
    int count = 1;
    int line = 0;
    QElapsedTimer clock;
    int level = 0;
    QString source;
    QString function;
    QString file;
    QString text;  // trimmed and bounded
    bool pending = false;

    bool matches(int otherLine, int otherLevel, const QString& otherSource,
                 const QString& otherText) const
    {
        return line == otherLine && level == otherLevel && source == otherSource
               && text == otherText;
    }
};

#endif
