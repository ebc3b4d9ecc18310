/*
 * Holds pending calls sorted by priority under one mutex and wakes the waiting worker when a call
 * arrives or a stop is requested. The queue owns the records in it and deletes those left at its
 * end; taken, dropped and refused records are the caller's. Queueing and taking a call both
 * restart the idle clock.
 */
#include "vornthreadqueue.h"

#include <chrono>

#include "jscallfunc.h"

VornThreadQueue::VornThreadQueue()
{
    m_idle.start();
}

VornThreadQueue::~VornThreadQueue()
{
    qDeleteAll(m_tasks);
}

bool VornThreadQueue::append(JSCallFunc* record, QList<JSCallFunc*>* dropped)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (stopRequested())
        return false;
    // The tail goes first: the lowest priority and, among equals, the latest arrival. The new
    // record is placed afterwards, so it is never the one dropped here.
    while (m_tasks.size() >= kLimit)
        dropped->append(m_tasks.takeLast());
    record->resultCode = 0;
    // After the last call of at least the same priority: equal priorities
    // keep their order of arrival.
    int at = m_tasks.size();
    // With priorities 5, 3, 3, 1 queued, a new 3 moves from position 4 to 3, behind the equal ones
    // and before the 1.
    while (at > 0 && m_tasks.at(at - 1)->queuePriority < record->queuePriority)
        --at;
    m_tasks.insert(at, record);
    m_idle.restart();
    m_wait.notify_all();
    return true;
}

JSCallFunc* VornThreadQueue::take(int waitMs, Wait* how)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    *how = Wait::Task;
    if (m_tasks.isEmpty()) {
        // Tested under the lock that requestStop() also takes, so a stop cannot slip in between
        // this test and the wait. Calls already queued are still handed out after a stop.
        if (stopRequested()) {
            *how = Wait::Woken;
            return nullptr;
        }
        *how = m_wait.wait_for(lock, std::chrono::milliseconds(waitMs)) == std::cv_status::no_timeout ? Wait::Woken
                                                                                                        : Wait::TimedOut;
        // A wake-up may be spurious and a call may arrive just as the time runs out, so the list
        // decides, not the wait's result.
        if (m_tasks.isEmpty())
            return nullptr;
        *how = Wait::Task;
    }
    m_idle.restart();
    return m_tasks.takeFirst();
}

QList<JSCallFunc*> VornThreadQueue::takeAll()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    QList<JSCallFunc*> all;
    all.swap(m_tasks);
    return all;
}

bool VornThreadQueue::isEmpty() const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_tasks.isEmpty();
}

void VornThreadQueue::requestStop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_stop.store(1);
    m_wait.notify_all();
}

bool VornThreadQueue::idleExpired(qint64 limitMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_idle.elapsed() < limitMs)
        return false;
    m_idle.restart();
    return true;
}

void VornThreadQueue::restartIdle()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_idle.restart();
}
