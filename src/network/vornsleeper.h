#ifndef VORNSLEEPER_H
#define VORNSLEEPER_H

#include <QAtomicInt>

// Short sleeps of the socket objects' wait loops: no events are processed,
// and a close request (1 in stop) ends the sleep at its next step.
class Sleeper
{
public:
    Sleeper() = delete;
    static void msleep(int ms, const QAtomicInt* stop = nullptr);
};

#endif
