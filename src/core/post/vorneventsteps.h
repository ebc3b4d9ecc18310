#ifndef VORNEVENTSTEPS_H
#define VORNEVENTSTEPS_H

#include <QEventLoop>

// The events a script lets through while it runs: at once for up to ms, or
// stepwise, sleeping between rounds, until ms have passed.
class VornEventSteps
{
public:
    VornEventSteps() = delete;

    static void run(ushort ms, bool stepwise, QEventLoop::ProcessEventsFlags flags);
    // A stepwise wait of ms goes in steps of 1 ms up to 2 ms, else of a
    // third of ms, at most 10 ms.
    static int stepMs(int ms);
};

#endif
