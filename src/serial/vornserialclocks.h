#ifndef VORNSERIALCLOCKS_H
#define VORNSERIALCLOCKS_H

// The long clocks of the serial classes: when an idle port is closed, when
// an idle queue goes and when a stale rate counts as 0. A divisor shortens
// them all at once, so tests see them pass without waiting minutes.
class VornSerialClocks
{
public:
    VornSerialClocks() = delete;

    // 90 s without traffic.
    static int idleCloseMs();
    // 150 s without tasks.
    static int queueRemovalMs();
    // 120 s without frames.
    static int rateResetMs();

    // 1 is real time; below 1 counts as 1.
    static void setDivisor(int divisor);
    static int divisor();
};

#endif
