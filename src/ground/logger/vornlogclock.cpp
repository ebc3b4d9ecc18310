/*
 * Formats the local time of log lines from texts cached per second; both readers refresh the cache
 * before they use it.
 */
#include "vornlogclock.h"

#include <QDateTime>

QString VornLogClock::stamp()
{
    const int ms = refresh();
    const QChar digits[] = {QLatin1Char('.'), QLatin1Char(char('0' + ms / 100)), QLatin1Char(char('0' + ms / 10 % 10)),
                            QLatin1Char(char('0' + ms % 10))};
    return m_secondText + QString(digits, 4);
}

QString VornLogClock::day()
{
    refresh();
    return m_dayText;
}

int VornLogClock::refresh()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    qint64 second = now / 1000;
    // Division truncates toward zero, so times before 1970 need this step: -1 ms becomes second -1
    // with 999 ms, not a negative digit.
    if (now % 1000 < 0)
        --second;
    if (second != m_second) {
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(second * 1000);
        m_secondText = local.toString(QStringLiteral("yyyy-MM-dd-hh:mm:ss"));
        m_dayText = local.date().toString(QStringLiteral("yyyy-MM-dd"));
        m_second = second;
    }
    return int(now - second * 1000);
}
