#include "vornserialwaits.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>

#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "vorneventsteps.h"

namespace {

// A start is looked for after each slice of 50 ms, in steps of 10 ms.
constexpr int kSliceMs = 50;
constexpr int kStepMs = 10;

void pause(int ms, const QAtomicInt& flag, bool events)
{
    ms = qMax(ms, 0);
    const int step = VornEventSteps::stepMs(ms);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        if (events)
            VornSerialWaits::processEvents(step);
        if (VornSerialWaits::isSet(flag))
            return;
        QThread::msleep(ulong(step));
    }
}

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

void VornSerialWaits::sleepUnlessStopped(int ms, const QAtomicInt& flag)
{
    pause(ms, flag, false);
}

void VornSerialWaits::sleepWithEvents(int ms, const QAtomicInt& flag)
{
    pause(ms, flag, true);
}

void VornSerialWaits::processEvents(int ms)
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents, qMax(ms, 0));
}

bool VornSerialWaits::waitUntilRunning(QThread* thread, int maxMs, const QAtomicInt& flag, bool events)
{
    QElapsedTimer clock;
    clock.start();
    while (!thread->isRunning() && clock.elapsed() < maxMs)
        pause(kSliceMs, flag, events);
    return thread->isRunning();
}

bool VornSerialWaits::waitUntilFinished(QThread* thread, int maxMs, QAtomicInt& flag, bool events)
{
    QElapsedTimer clock;
    clock.start();
    while (thread->isRunning() && clock.elapsed() < maxMs) {
        flag.testAndSetOrdered(0, 1);
        if (events)
            processEvents(kStepMs);
        if (thread->wait(kStepMs))
            break;
    }
    return !thread->isRunning();
}

bool VornSerialWaits::release(QAtomicInt& flag)
{
    if (!flag.testAndSetOrdered(1, 0))
        return false;
    syscall(SYS_futex, futexWord(flag), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
    return true;
}

bool VornSerialWaits::waitForRelease(QAtomicInt& flag, int ms)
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
