#include "vorncompletion.h"

#include <QDeadlineTimer>

#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The waiter sleeps on the flag itself: the worker that lowers it wakes
// exactly that waiter, with no lock for either to take.
int* futexWord(QAtomicInt& flag)
{
    static_assert(sizeof flag._q_value == sizeof(int), "a futex is one int");
    return reinterpret_cast<int*>(&flag._q_value);
}

void sleepWhileRaised(QAtomicInt& flag, qint64 ns)
{
    const timespec limit{time_t(ns / 1000000000), long(ns % 1000000000)};
    syscall(SYS_futex, futexWord(flag), FUTEX_WAIT_PRIVATE, 1, &limit, nullptr, 0);
}

} // namespace

// A waiter may begin between the two looks at the state: the loop settles
// whether the waiter or the owner takes the end.
bool VornCompletion::end()
{
    for (;;) {
        if (release(m_state))
            return true;
        if (m_state.testAndSetOrdered(NoWaiter, EndedUnwaited) || m_state.loadAcquire() == EndedUnwaited)
            return false;
    }
}

// A script busy between its perform and its wait may find the exchange over:
// it takes that end instead of waiting in vain.
bool VornCompletion::await(int ms)
{
    if (!m_state.testAndSetOrdered(NoWaiter, Waiting))
        return m_state.testAndSetOrdered(EndedUnwaited, NoWaiter);
    return waitForRelease(m_state, ms);
}

bool VornCompletion::release(QAtomicInt& flag)
{
    if (!flag.testAndSetOrdered(1, 0))
        return false;
    syscall(SYS_futex, futexWord(flag), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
    return true;
}

bool VornCompletion::waitForRelease(QAtomicInt& flag, int ms)
{
    const QDeadlineTimer deadline(qMax(ms, 0));
    while (flag.loadAcquire() == 1) {
        const qint64 left = deadline.remainingTimeNSecs();
        if (left <= 0)
            break;
        sleepWhileRaised(flag, left);
    }
    return flag.fetchAndStoreOrdered(0) == 0;
}
