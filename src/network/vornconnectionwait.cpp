/*
 * Runs a nested event loop one slice at a time and checks the link before and after each slice,
 * until it is up, lost or out of time.
 */
#include "vornconnectionwait.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

VornConnectionWait::Outcome VornConnectionWait::run(int ms, const Slices& slices, const Link& link)
{
    const int total = qMax(ms, 1);
    // With kClientSlices, 3000 ms gives min(3000 / 100, 25) = 25 ms a slice, 1000 ms gives 10, and
    // 500 ms the short 10.
    const int slice = total >= slices.longWaitMs ? qMin(total / slices.perWait, slices.longMs) : slices.shortMs;
    QElapsedTimer clock;
    clock.start();
    do {
        if (link.closing())
            return Outcome::Failed;
        if (link.up())
            return Outcome::Up;
        const qint64 remaining = total - clock.elapsed();
        if (remaining <= 0)
            break;
        QEventLoop loop;
        link.wake(loop);
        QTimer::singleShot(int(qMin<qint64>(slice, remaining)), &loop, &QEventLoop::quit);
        loop.exec();
        if (link.up())
            return Outcome::Up;
        if (!link.connecting())
            return Outcome::Failed;
    } while (clock.elapsed() < total);
    return link.up() ? Outcome::Up : Outcome::TimedOut;
}
