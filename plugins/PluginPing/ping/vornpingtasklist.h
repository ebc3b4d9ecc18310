#ifndef VORNPINGTASKLIST_H
#define VORNPINGTASKLIST_H

#include <QList>

class QObject;
struct PINGASK;

// The waiting tasks of one target in the order they are served: falling
// priority, arrival order within one priority, at most kLimit entries.
// Each entry keeps the priority its task had when it came, since only the
// task's own thread may read the task's settings. Not locked: its queue
// guards it.
class VornPingTaskList
{
public:
    static constexpr int kLimit = 256;

    int size() const { return int(m_entries.size()); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    bool contains(const PINGASK* task) const;
    // The tasks pushed out to make room for one more: those served last.
    QList<PINGASK*> makeRoom();
    void insert(PINGASK* task, int priority);
    PINGASK* takeFirst();
    // Every task of `owner` and of owners that are gone.
    QList<PINGASK*> takeOwnedBy(const QObject* owner);
    QList<PINGASK*> takeAll();

private:
    struct Entry
    {
        PINGASK* task;
        int priority;
    };

    QList<Entry> m_entries;
};

#endif
