/*
 * Lets pending Qt events be handled for a limited time while the caller is still busy, and does
 * nothing without an application object.
 */
#include "vorneventsteps.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace {

constexpr int kLongestEventStepMs = 10;
constexpr int kShortWaitMs = 3;

} // namespace

int VornEventSteps::stepMs(int ms)
{
    // A wait of 20 ms goes in 6 ms steps.
    return ms < kShortWaitMs ? 1 : qMin(ms / 3, kLongestEventStepMs);
}

void VornEventSteps::run(ushort ms, bool stepwise, QEventLoop::ProcessEventsFlags flags)
{
    if (!QCoreApplication::instance())
        return;
    if (!stepwise) {
        QCoreApplication::processEvents(flags, ms);
        return;
    }
    const int step = stepMs(ms);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(flags, step);
        QThread::msleep(ulong(step));
    }
}
