#ifndef VORNCOMPLETION_H
#define VORNCOMPLETION_H

#include <QAtomicInt>

// The end of a task's exchange as the script thread that may wait for it
// sees it. The worker hands the end to a thread that waits, which wakes at
// once; otherwise it is kept for a thread that begins to wait before the
// owner has told the script, so that thread does not wait in vain for a
// release already gone. Changed atomically only.
class VornCompletion
{
public:
    enum State { NoWaiter = 0, Waiting = 1, EndedUnwaited = 2 };

    VornCompletion() = default;
    VornCompletion(const VornCompletion& other)
        : m_state(other.m_state.loadAcquire())
    {
    }
    VornCompletion& operator=(const VornCompletion& other)
    {
        m_state.storeRelaxed(other.m_state.loadAcquire());
        return *this;
    }

    State state() const { return State(m_state.loadAcquire()); }
    // The task is offered again: nobody waits, nothing has ended.
    void reset() { m_state.fetchAndStoreOrdered(NoWaiter); }
    // The worker's side: true when a waiting thread took the end; false
    // when the owner is to tell the script.
    bool end();
    // Waits up to ms for the end; true when it came, also before the wait.
    bool await(int ms);
    // The owner has told the script of the end.
    void delivered() { m_state.testAndSetOrdered(EndedUnwaited, NoWaiter); }

    // A plain flag that a thread set to 1 and waits on with waitForRelease:
    // release lowers it and wakes that thread (false when nobody waited).
    // Without a release within ms the waiter lowers the flag itself; true
    // when it was released.
    static bool release(QAtomicInt& flag);
    static bool waitForRelease(QAtomicInt& flag, int ms);

private:
    QAtomicInt m_state;
};

#endif
