/*
 * Waits in short steps until ms have passed and looks at stop before each, so a value of 1 ends
 * the wait early.
 */
#include "vornsleeper.h"

#include <QElapsedTimer>
#include <QThread>

namespace {

constexpr int kLongestStepMs = 10;

} // namespace

void Sleeper::msleep(int ms, const QAtomicInt* stop)
{
    // For 2 ms a third would round to 0, hence the 1; 12 ms gives steps of 4, and from 30 ms on
    // they stay at 10.
    const int step = ms <= 2 ? 1 : qMin(ms / 3, kLongestStepMs);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        if (stop && stop->loadAcquire() == 1)
            return;
        QThread::msleep(ulong(step));
    }
}
