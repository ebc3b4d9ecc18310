#ifndef VORNEVENTSTEPS_H
#define VORNEVENTSTEPS_H

#include <QtGlobal>

// The events a script lets through while it runs: at once for up to ms, or
// stepwise, sleeping between rounds, until ms have passed.
class VornEventSteps
{
public:
    VornEventSteps() = delete;

    // sockets false: socket notifiers wait for the script to return.
    static void run(ushort ms, bool stepwise, bool sockets);
};

#endif
