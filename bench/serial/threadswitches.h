#ifndef THREADSWITCHES_H
#define THREADSWITCHES_H

#include <QMap>
#include <QString>

// The context switches of this process's threads, from /proc: a count that
// depends less on how loaded the machine is than a rate does. Every switch
// is a wake-up or a hand-off the exchange paid for.
class ThreadSwitches
{
public:
    struct Counts
    {
        qint64 voluntary = 0;
        qint64 forced = 0;
    };

    // Taken now, without the threads named `skipName`.
    static ThreadSwitches now(const QString& skipName);

    // Per thread name: what happened since `before`, threads of one name
    // added up.
    QMap<QString, Counts> since(const ThreadSwitches& before) const;
    static Counts total(const QMap<QString, Counts>& byName);

private:
    struct Thread
    {
        QString name;
        Counts counts;
    };
    QMap<int, Thread> m_threads;
};

#endif
