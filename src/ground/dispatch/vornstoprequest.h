#ifndef VORNSTOPREQUEST_H
#define VORNSTOPREQUEST_H

#include <QAtomicInt>

#include "vornwakeup.h"

// The stop request of a worker thread: a flag its loops look at and a
// wake-up its waits watch, so a stop never waits for a sleep to run out.
class VornStopRequest
{
public:
    bool stopped() const { return m_flag.loadAcquire() == 1; }
    // The flag is raised before the wake-up: a woken waiter reads it.
    void request()
    {
        m_flag.fetchAndStoreOrdered(1);
        m_wake.raise();
    }
    void clear()
    {
        m_flag.fetchAndStoreOrdered(0);
        m_wake.lower();
    }

    // For waits of a device that take the flag or the descriptor themselves.
    QAtomicInt& flag() { return m_flag; }
    VornWakeUp& wake() { return m_wake; }

private:
    QAtomicInt m_flag;
    VornWakeUp m_wake;
};

#endif
