/*
 * Serves a thread's lazy timers from a min-heap whose root decides when the one event loop timer
 * runs. Timers enter through file(); fire() takes out those that are due and calls them back, and
 * they may file themselves again during that call. Each timer's m_index must equal its slot in the
 * heap, so moves go through place() and removal sets it to -1.
 */
#include "vornlazytimerqueue.h"

#include <climits>
#include <memory>

#include "vornlazytimer.h"
#include "vornmonotonicclock.h"

VornLazyTimerQueue& VornLazyTimerQueue::forThisThread()
{
    thread_local std::unique_ptr<VornLazyTimerQueue> queue(new VornLazyTimerQueue);
    return *queue;
}

VornLazyTimerQueue::VornLazyTimerQueue()
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { fire(); });
}

// Timers that outlive their thread's queue are let go of.
VornLazyTimerQueue::~VornLazyTimerQueue()
{
    for (VornLazyTimer* timer : m_heap)
        timer->m_index = -1;
}

void VornLazyTimerQueue::file(VornLazyTimer* timer, qint64 dueNs)
{
    // Compared before m_filedNs is overwritten, as the old time tells which way the timer has to
    // move.
    const bool earlier = timer->m_index >= 0 && dueNs < timer->m_filedNs;
    timer->m_filedNs = dueNs;
    if (timer->m_index < 0) {
        m_heap.push_back(timer);
        place(timer, int(m_heap.size()) - 1);
        siftUp(timer->m_index);
    } else if (earlier) {
        siftUp(timer->m_index);
    } else {
        siftDown(timer->m_index);
    }
    // Only a new first time can need an earlier wake-up. If the root moves back instead, the loop
    // timer may run early, find nothing due and be set again.
    if (m_heap.front() == timer)
        arm();
}

void VornLazyTimerQueue::remove(VornLazyTimer* timer)
{
    if (timer->m_index >= 0)
        removeAt(timer->m_index);
}

// A timer filed or moved while the first ones are served is looked at in
// the same turn when it is due by then.
void VornLazyTimerQueue::fire()
{
    m_armedNs = 0;
    const qint64 now = VornMonotonicClock::nowNs();
    while (!m_heap.empty() && m_heap.front()->m_filedNs <= now) {
        VornLazyTimer* timer = m_heap.front();
        // Taken out before the call, so that filing it again from there inserts it anew, and the
        // root is read afresh on each turn.
        removeAt(0);
        timer->filedTimeCame(now);
    }
    if (!m_heap.empty())
        arm();
}

// Set to the millisecond after the first filed time: the event loop's
// timers count in milliseconds, and one that came early would only be set
// again.
void VornLazyTimerQueue::arm()
{
    const qint64 firstNs = m_heap.front()->m_filedNs;
    if (m_timer.isActive() && m_armedNs <= firstNs)
        return;
    const qint64 leftNs = qMax<qint64>(firstNs - VornMonotonicClock::nowNs(), 0);
    // Rounded up: 2000001 ns left become 3 ms. A wait beyond INT_MAX ms is cut to it, and fire()
    // then sets the next one.
    m_timer.start(int(qMin<qint64>((leftNs + 999999) / 1000000, INT_MAX)));
    m_armedNs = firstNs;
}

void VornLazyTimerQueue::place(VornLazyTimer* timer, int index)
{
    m_heap[size_t(index)] = timer;
    timer->m_index = index;
}

void VornLazyTimerQueue::siftUp(int index)
{
    VornLazyTimer* timer = m_heap[size_t(index)];
    while (index > 0) {
        const int parent = (index - 1) / 2;
        // Stopping at equal times saves moves; parents slide down into the gap, and the timer
        // itself is placed once at the end.
        if (m_heap[size_t(parent)]->m_filedNs <= timer->m_filedNs)
            break;
        place(m_heap[size_t(parent)], index);
        index = parent;
    }
    place(timer, index);
}

void VornLazyTimerQueue::siftDown(int index)
{
    VornLazyTimer* timer = m_heap[size_t(index)];
    const int count = int(m_heap.size());
    for (;;) {
        int child = 2 * index + 1;
        if (child >= count)
            break;
        // The earlier child must rise, or it would end up below a later sibling.
        if (child + 1 < count && m_heap[size_t(child + 1)]->m_filedNs < m_heap[size_t(child)]->m_filedNs)
            ++child;
        if (timer->m_filedNs <= m_heap[size_t(child)]->m_filedNs)
            break;
        place(m_heap[size_t(child)], index);
        index = child;
    }
    place(timer, index);
}

void VornLazyTimerQueue::removeAt(int index)
{
    VornLazyTimer* gone = m_heap[size_t(index)];
    VornLazyTimer* last = m_heap.back();
    m_heap.pop_back();
    gone->m_index = -1;
    // The last slot leaves no gap to fill, and its index is now past the end.
    if (gone == last)
        return;
    // The last timer may come from another branch, so it can be earlier than the gap's parent as
    // well as later than its children.
    const bool earlier = last->m_filedNs < gone->m_filedNs;
    place(last, index);
    if (earlier)
        siftUp(index);
    else
        siftDown(index);
}
