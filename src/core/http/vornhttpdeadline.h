#ifndef VORNHTTPDEADLINE_H
#define VORNHTTPDEADLINE_H

#include <QtGlobal>

// How long a request may take to arrive: its head from its first byte, its
// body from its start in proportion to its length. Every byte restarts the
// idle timer, so a client that sends a byte now and then would otherwise
// hold its connection for ever; a slow network still gets a body through at
// the minimum rate. A connection that stays silent for the idle time is
// dropped.
class VornHttpDeadline
{
public:
    static int idleTimeoutMs();
    static void setIdleTimeoutMs(int ms);
    static int headTimeoutMs();
    static void setHeadTimeoutMs(int ms);
    // Bytes a second; 0 gives a body no more than the head's time.
    static int bodyMinRate();
    static void setBodyMinRate(int bytesPerSecond);

    static int bodyTimeoutMs(qint64 length);
};

#endif
