#ifndef VORNLOGCLOCK_H
#define VORNLOGCLOCK_H

#include <QString>

#include <limits>

// The local time of log lines, converted once per second: each conversion
// checks the zone file again, and a line took several.
class VornLogClock
{
public:
    // Now as "yyyy-MM-dd-hh:mm:ss.zzz".
    QString stamp();
    // Today as "yyyy-MM-dd".
    QString day();

private:
    // Brings the texts to the current second; returns its milliseconds.
    int refresh();

    qint64 m_second = std::numeric_limits<qint64>::min();
    QString m_secondText;
    QString m_dayText;
};

#endif
