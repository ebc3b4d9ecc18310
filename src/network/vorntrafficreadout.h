#ifndef VORNTRAFFICREADOUT_H
#define VORNTRAFFICREADOUT_H

#include "vorntrafficcounters.h"

// The readers of the inCount, outCount, inCountBytes and outCountBytes
// properties (vornframedproperties.h), in the type scripts see them in.
// The object keeps its counters where it counts them and names them here.
template <typename Counter>
class VornTrafficReadout
{
public:
    Counter inCount() const { return Counter(traffic().in); }
    Counter outCount() const { return Counter(traffic().out); }
    Counter inCountBytes() const { return Counter(traffic().inBytes); }
    Counter outCountBytes() const { return Counter(traffic().outBytes); }

protected:
    ~VornTrafficReadout() = default;

private:
    virtual const VornTrafficCounters& traffic() const = 0;
};

#endif
