/*
 * Keeps the waiting tasks sorted by priority as plain pointers it never deletes; insert does not
 * check the limit, so makeRoom has to come first.
 */
#include "vornpingtasklist.h"

#include "pingask.h"

bool VornPingTaskList::contains(const PINGASK* task) const
{
    for (const Entry& entry : m_entries) {
        if (entry.task == task)
            return true;
    }
    return false;
}

QList<PINGASK*> VornPingTaskList::makeRoom()
{
    QList<PINGASK*> dropped;
    // A full list of 256 gives up one entry and leaves 255.
    while (m_entries.size() >= kLimit)
        dropped << m_entries.takeLast().task;
    return dropped;
}

// From the end, since a task of the lowest priority present, the usual
// case, goes there at once.
void VornPingTaskList::insert(PINGASK* task, int priority)
{
    int at = m_entries.size();
    // The strict comparison keeps arrival order: 3 put into 5, 3, 3, 1 lands behind both threes.
    while (at > 0 && m_entries.at(at - 1).priority < priority)
        --at;
    m_entries.insert(at, Entry{task, priority});
}

PINGASK* VornPingTaskList::takeFirst()
{
    return m_entries.isEmpty() ? nullptr : m_entries.takeFirst().task;
}

QList<PINGASK*> VornPingTaskList::takeOwnedBy(const QObject* owner)
{
    QList<PINGASK*> taken;
    // Going backwards, a removal does not shift entries still to be visited; prepending restores
    // the serving order.
    for (int i = m_entries.size() - 1; i >= 0; --i) {
        const QObject* taskOwner = m_entries.at(i).task->owner.data();
        if (!taskOwner || taskOwner == owner)
            taken.prepend(m_entries.takeAt(i).task);
    }
    return taken;
}

QList<PINGASK*> VornPingTaskList::takeAll()
{
    QList<PINGASK*> taken;
    for (const Entry& entry : qAsConst(m_entries))
        taken << entry.task;
    m_entries.clear();
    return taken;
}
