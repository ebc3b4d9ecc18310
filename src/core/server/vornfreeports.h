#ifndef VORNFREEPORTS_H
#define VORNFREEPORTS_H

// Finds a port of a range that can be bound now, by binding it for a moment:
// in ascending order, or in a random order of the whole range. 0 when none is
// free or the range is empty.
class VornFreePorts
{
public:
    VornFreePorts() = delete;

    static int tcp(int minPort, int maxPort, bool random);
    static int udp(int minPort, int maxPort, bool random);
};

#endif
