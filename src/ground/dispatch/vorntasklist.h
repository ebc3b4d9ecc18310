#ifndef VORNTASKLIST_H
#define VORNTASKLIST_H

#include <QList>
#include <QObject>
#include <QPointer>

// The waiting tasks of one queue in the order they are served: falling
// priority, arrival order within one priority, at most kLimit entries. Each
// entry keeps a copy of its task as it came, taken on the thread that offers
// it, with its priority and owner, so the queue never reads a task's
// settings while its owner may change them. Not locked: its queue guards it.
template <typename Task>
class VornTaskList
{
public:
    static constexpr int kLimit = 256;

    int size() const { return int(m_entries.size()); }
    bool isEmpty() const { return m_entries.isEmpty(); }

    bool contains(const Task* task) const
    {
        for (const Entry& entry : m_entries) {
            if (entry.task == task)
                return true;
        }
        return false;
    }

    // The tasks pushed out to make room for one more: those served last.
    QList<Task*> makeRoom()
    {
        QList<Task*> dropped;
        while (m_entries.size() >= kLimit)
            dropped << m_entries.takeLast().task;
        return dropped;
    }

    // From the end, since a task of the lowest priority present, the usual
    // case, goes there at once.
    void insert(Task* task, int priority, QObject* owner)
    {
        int at = m_entries.size();
        while (at > 0 && m_entries.at(at - 1).priority < priority)
            --at;
        m_entries.insert(at, Entry {task, *task, priority, owner});
    }

    // The first task, its copy as it came into `copy`; null when none waits.
    Task* takeFirst(Task& copy)
    {
        if (m_entries.isEmpty())
            return nullptr;
        Entry entry = m_entries.takeFirst();
        copy = entry.copy;
        return entry.task;
    }

    // Every task of `owner` and of owners that are gone.
    QList<Task*> takeOwnedBy(const QObject* owner)
    {
        QList<Task*> taken;
        for (int i = m_entries.size() - 1; i >= 0; --i) {
            const QObject* taskOwner = m_entries.at(i).owner.data();
            if (!taskOwner || taskOwner == owner)
                taken.prepend(m_entries.takeAt(i).task);
        }
        return taken;
    }

    QList<Task*> takeAll()
    {
        QList<Task*> taken;
        for (const Entry& entry : qAsConst(m_entries))
            taken << entry.task;
        m_entries.clear();
        return taken;
    }

private:
    struct Entry
    {
        Task* task;
        Task copy;
        int priority;
        QPointer<QObject> owner;
    };

    QList<Entry> m_entries;
};

#endif
