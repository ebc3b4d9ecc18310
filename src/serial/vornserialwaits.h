#ifndef VORNSERIALWAITS_H
#define VORNSERIALWAITS_H

#include <QAtomicInt>

class QThread;

// The short waits of the serial threads: each ends early once its stop flag
// reads 1, so a stop request never waits for a pause to run out.
class VornSerialWaits
{
public:
    VornSerialWaits() = delete;

    static bool isSet(const QAtomicInt& flag) { return flag.loadAcquire() == 1; }

    // In the steps of VornEventSteps::stepMs.
    static void sleepUnlessStopped(int ms, const QAtomicInt& flag);
    // The same, handling the calling thread's events before each step.
    static void sleepWithEvents(int ms, const QAtomicInt& flag);
    // One pass of the calling thread's events, for at most ms.
    static void processEvents(int ms);
    // Until the thread runs, at most maxMs; with events, the calling
    // thread's events are handled meanwhile.
    static bool waitUntilRunning(QThread* thread, int maxMs, const QAtomicInt& flag, bool events);
    // Until the thread has ended, at most maxMs, setting the flag to 1 again
    // before each slice: a thread that cleared it at its start still stops.
    static bool waitUntilFinished(QThread* thread, int maxMs, QAtomicInt& flag, bool events);
};

#endif
