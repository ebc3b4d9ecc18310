/*
 * Remembers which database notifications are wanted and passes them to a driver. Names and callers
 * sit in two lists with matching indexes, changed together under one mutex. subscribeAll replays
 * the stored names on a driver, and unsubscribeAll leaves the lists as they are, so a later replay
 * finds them again. Driver calls run outside the mutex.
 */
#include "vornsqlevents.h"

#include <QSqlDriver>

#include "vorntrace.h"

QStringList VornSqlEvents::names() const
{
    QMutexLocker lock(&m_mutex);
    return m_events;
}

bool VornSqlEvents::contains(const QString& name) const
{
    QMutexLocker lock(&m_mutex);
    return m_events.contains(name);
}

bool VornSqlEvents::subscribe(const QString& name, const QString& caller, QSqlDriver* liveDriver, bool trace)
{
    {
        // Check and append share one lock, so two threads cannot both add the same name.
        QMutexLocker lock(&m_mutex);
        if (m_events.contains(name))
            return false;
        m_events.append(name);
        m_eventCallers.append(caller);
    }
    if (trace)
        VORN_TRACE << "add_event" << caller.leftJustified(20) << name;
    if (liveDriver) {
        if (trace)
            VORN_TRACE << "subscribeToNotification onLine" << name;
        // The name stays stored even if the driver refuses it, so the next subscribeAll tries it
        // again.
        return liveDriver->subscribeToNotification(name);
    }
    if (trace)
        VORN_TRACE << "subscribeToNotification offLine" << name;
    return true;
}

bool VornSqlEvents::unsubscribe(const QString& name, QSqlDriver* liveDriver)
{
    if (liveDriver)
        liveDriver->unsubscribeFromNotification(name);
    QMutexLocker lock(&m_mutex);
    const int index = m_events.indexOf(name);
    if (index < 0)
        return false;
    if (index < m_eventCallers.size())
        m_eventCallers.removeAt(index);
    m_events.removeAt(index);
    return true;
}

void VornSqlEvents::subscribeAll(QSqlDriver* driver, bool trace) const
{
    // names() returns a copy, so the list may change while the driver works.
    for (const QString& name : names()) {
        if (trace)
            VORN_TRACE << "subscribeToNotification onLine" << name;
        driver->subscribeToNotification(name);
    }
}

void VornSqlEvents::unsubscribeAll(QSqlDriver* driver, bool trace) const
{
    for (const QString& name : names()) {
        if (trace)
            VORN_TRACE << "unsubscribeFromNotification" << name;
        driver->unsubscribeFromNotification(name);
    }
}

QStringList VornSqlEvents::subscriberLines() const
{
    QMutexLocker lock(&m_mutex);
    int width = 0;
    for (const QString& caller : m_eventCallers)
        width = qMax(width, caller.size());
    QStringList lines;
    // With callers "a.js:5" and "main.js:12" the width is 10, so the first is padded by four
    // spaces.
    for (int i = 0; i < m_events.size(); ++i)
        lines << QStringLiteral("%1 %2").arg(m_eventCallers.value(i).leftJustified(width), m_events.at(i));
    return lines;
}

bool VornSqlEvents::isSafeName(const QString& name)
{
    const QChar quote(QLatin1Char('"'));
    // Names without quotes at both ends, or of two characters at most, are accepted without
    // looking further.
    if (name.size() <= 2 || !name.startsWith(quote) || !name.endsWith(quote))
        return true;
    const QString inner = name.mid(1, name.size() - 2);
    for (int i = 0; i < inner.size(); ++i) {
        if (inner.at(i) != quote)
            continue;
        // Inside the outer quotes a quote must be doubled, since a single one would end the
        // identifier early: "a""b" passes, "a"b" does not. The extra step below skips the second
        // quote of a pair.
        if (i + 1 >= inner.size() || inner.at(i + 1) != quote)
            return false;
        ++i;
    }
    return true;
}
