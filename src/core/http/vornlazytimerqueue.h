#ifndef VORNLAZYTIMERQUEUE_H
#define VORNLAZYTIMERQUEUE_H

#include <QTimer>

#include <vector>

class VornLazyTimer;

// The lazy timers of one thread behind one timer of its event loop, in a
// binary heap by the time each was filed for: a timer is filed, in a few
// steps whatever the number of connections, at its start and when its
// filed time comes before its deadline, about once per timeout.
class VornLazyTimerQueue
{
public:
    static VornLazyTimerQueue& forThisThread();
    ~VornLazyTimerQueue();
    VornLazyTimerQueue(const VornLazyTimerQueue&) = delete;
    VornLazyTimerQueue& operator=(const VornLazyTimerQueue&) = delete;

    // Files the timer for `dueNs`, wherever it stood before.
    void file(VornLazyTimer* timer, qint64 dueNs);
    void remove(VornLazyTimer* timer);
    int size() const { return int(m_heap.size()); }

private:
    VornLazyTimerQueue();
    void fire();
    void arm();
    void place(VornLazyTimer* timer, int index);
    void siftUp(int index);
    void siftDown(int index);
    void removeAt(int index);

    std::vector<VornLazyTimer*> m_heap;
    QTimer m_timer;
    // What the timer is set for while it runs.
    qint64 m_armedNs = 0;
};

#endif
