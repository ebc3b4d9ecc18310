/*
 * Polls a stop flag between short sleeps, so that waiting on a thread or a delay stays responsive.
 * The sleeps and the wait for a start share one loop, pause(), while the wait for an end blocks on
 * the thread itself in short slices.
 */
#include "vornserialwaits.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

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
        // Tested between the events and the sleep: a handler run just above may have set the flag,
        // and then the sleep is skipped.
        if (VornSerialWaits::isSet(flag))
            return;
        QThread::msleep(ulong(step));
    }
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
    // Asked afresh, because the thread may have ended just as the time limit ran out.
    return !thread->isRunning();
}
