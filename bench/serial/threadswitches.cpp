/*
 * Turns the per-thread status files under /proc/self/task into snapshots that can be subtracted. A
 * caller takes one snapshot before its work and another after it, asks the later one for the
 * difference by thread name, and may add those up into one total.
 */
#include "threadswitches.h"

#include <QDir>
#include <QFile>

namespace {

qint64 valueOf(const QByteArray& line)
{
    return line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
}

} // namespace

ThreadSwitches ThreadSwitches::now(const QString& skipName)
{
    ThreadSwitches snapshot;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& entry : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(entry) + QStringLiteral("/status"));
        // A thread can end between the listing and this open; it is then left out.
        if (!status.open(QIODevice::ReadOnly))
            continue;
        Thread thread;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Name:"))
                thread.name = QString::fromUtf8(line.mid(5).trimmed());
            else if (line.startsWith("voluntary_ctxt_switches:"))
                thread.counts.voluntary = valueOf(line);
            else if (line.startsWith("nonvoluntary_ctxt_switches:"))
                thread.counts.forced = valueOf(line);
        }
        if (thread.name != skipName)
            snapshot.m_threads.insert(entry.toInt(), thread);
    }
    return snapshot;
}

QMap<QString, ThreadSwitches::Counts> ThreadSwitches::since(const ThreadSwitches& before) const
{
    QMap<QString, Counts> byName;
    for (auto it = m_threads.cbegin(); it != m_threads.cend(); ++it) {
        // A thread that began after the earlier snapshot is missing there, so value() gives zero
        // counts and its whole count is taken. One that went from 40 to 100 adds 60.
        const Counts earlier = before.m_threads.value(it.key()).counts;
        Counts& sum = byName[it->name];
        sum.voluntary += it->counts.voluntary - earlier.voluntary;
        sum.forced += it->counts.forced - earlier.forced;
    }
    return byName;
}

ThreadSwitches::Counts ThreadSwitches::total(const QMap<QString, Counts>& byName)
{
    Counts sum;
    for (const Counts& counts : byName) {
        sum.voluntary += counts.voluntary;
        sum.forced += counts.forced;
    }
    return sum;
}
