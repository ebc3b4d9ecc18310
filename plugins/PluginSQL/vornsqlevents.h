#ifndef VORNSQLEVENTS_H
#define VORNSQLEVENTS_H

#include <QMutex>
#include <QStringList>

class QSqlDriver;

// The database notifications a script asked for, with the script position
// that asked for each, kept across closing and opening the connection.
// Counter listings of other threads read the list, hence the lock.
class VornSqlEvents
{
public:
    QStringList names() const;
    bool contains(const QString& name) const;
    // Stores the name; subscribes it at once at `liveDriver` (an open
    // connection's driver with notifications), else at the next open.
    bool subscribe(const QString& name, const QString& caller, QSqlDriver* liveDriver, bool trace);
    // Unsubscribes at `liveDriver` whether stored or not; false when the
    // name was not stored.
    bool unsubscribe(const QString& name, QSqlDriver* liveDriver);

    void subscribeAll(QSqlDriver* driver, bool trace) const;
    void unsubscribeAll(QSqlDriver* driver, bool trace) const;

    // "caller name" per subscription, callers padded to the longest.
    QStringList subscriberLines() const;

    // A driver sends a name that is quoted already into the statement as it
    // is; such a name must be one quoted identifier.
    static bool isSafeName(const QString& name);

private:
    mutable QMutex m_mutex;
    QStringList m_events;
    QStringList m_eventCallers;
};

#endif
