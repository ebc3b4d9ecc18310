#ifndef VORNQUEUETABLE_H
#define VORNQUEUETABLE_H

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

// The worker queues of a dispatcher by key (a port name, a target), one
// queue per key. A queue that is deleted reads as gone; one that leaves the
// table is never found again, so a task bound to it goes to a new one. Not
// locked: its dispatcher guards it.
template <typename Queue>
class VornQueueTable
{
public:
    int size() const { return int(m_entries.size()); }
    bool isEmpty() const { return m_entries.isEmpty(); }

    Queue* find(const QString& key) const
    {
        for (const Entry& entry : m_entries) {
            if (entry.queue && entry.key == key)
                return entry.queue.data();
        }
        return nullptr;
    }

    // A stale binding never matches: a deleted queue reads as null, and a
    // queue out of the table is not compared.
    bool holds(const Queue* queue) const
    {
        if (!queue)
            return false;
        for (const Entry& entry : m_entries) {
            if (entry.queue.data() == queue)
                return true;
        }
        return false;
    }

    void add(const QString& key, Queue* queue) { m_entries << Entry {key, queue}; }

    bool remove(const Queue* queue)
    {
        for (int i = 0; i < m_entries.size(); ++i) {
            if (m_entries.at(i).queue.data() == queue) {
                m_entries.removeAt(i);
                return true;
            }
        }
        return false;
    }

    // The live queues, newest first, and the table empty.
    QList<Queue*> takeAll()
    {
        QList<Queue*> taken;
        while (!m_entries.isEmpty()) {
            if (Queue* queue = m_entries.takeLast().queue.data())
                taken << queue;
        }
        return taken;
    }

    template <typename Visit>
    void forEach(Visit visit) const
    {
        for (const Entry& entry : m_entries) {
            if (entry.queue)
                visit(entry.queue.data());
        }
    }

    QStringList keys() const
    {
        QStringList names;
        for (const Entry& entry : m_entries) {
            if (entry.queue)
                names << entry.key;
        }
        return names;
    }

private:
    struct Entry
    {
        QString key;
        QPointer<Queue> queue;
    };

    QList<Entry> m_entries;
};

#endif
