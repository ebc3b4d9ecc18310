#ifndef VORNSERIALDRIVER_H
#define VORNSERIALDRIVER_H

#include <QMutex>

#include <memory>

#include "vornserialinterface.h"

// The termios driver of a `Serial` with its lock: the script's thread sets
// the line through it while the reader thread reads and writes.
struct VornSerialDriver
{
    VornSerialDriver()
        : driver(VornSerialInterface::create())
    {
    }

    mutable QMutex mutex;
    const std::unique_ptr<VornSerialInterface> driver;
};

#endif
