#ifndef VORNTRAFFICCOUNTERS_H
#define VORNTRAFFICCOUNTERS_H

#include <QtGlobal>

// Messages and bytes a link took in and sent out since it came up, as the
// inCount, outCount, inCountBytes and outCountBytes properties show them.
struct VornTrafficCounters
{
    qint64 in = 0;
    qint64 out = 0;
    qint64 inBytes = 0;
    qint64 outBytes = 0;

    void countIn(qint64 bytes)
    {
        ++in;
        inBytes += bytes;
    }
    void countOut(qint64 bytes)
    {
        ++out;
        outBytes += bytes;
    }
};

#endif
