#ifndef VORNQUEUESTATE_H
#define VORNQUEUESTATE_H

#include <QString>

#include <atomic>
#include <memory>

#include "vornportcounters.h"
#include "vornserialinterface.h"
#include "vornstoprequest.h"

// What a port queue and the exchange cycle on its thread share: the port
// and its driver, the queue's stop request (whose wake-up ends a wait on the
// line or in a pause at once), the counters and the packet number that runs
// on from task to task.
struct VornQueueState
{
    VornQueueState(const QString& name, bool traceOn, VornStopRequest& stopRequest)
        : portName(name)
        , port(VornSerialInterface::create())
        , stop(stopRequest)
        , trace(traceOn)
    {
    }

    bool stopped() const { return stop.stopped(); }

    const QString portName;
    const std::unique_ptr<VornSerialInterface> port;
    VornStopRequest& stop;
    VornPortCounters counters;
    qint32 packetNumber = 0;
    std::atomic<bool> trace;
};

#endif
