#ifndef VORNQUEUESTATE_H
#define VORNQUEUESTATE_H

#include <QAtomicInt>
#include <QString>

#include <atomic>
#include <memory>

#include "vornportcounters.h"
#include "vornserialinterface.h"
#include "vornwakeup.h"

// What a port queue and the exchange cycle on its thread share: the port
// and its driver, the stop request, the counters and the packet number
// that runs on from task to task.
struct VornQueueState
{
    VornQueueState(const QString& name, bool traceOn)
        : portName(name)
        , port(VornSerialInterface::create())
        , trace(traceOn)
    {
    }

    bool stopped() const { return stopFlag.loadAcquire() == 1; }
    // Every stop request raises the wake-up too: a worker waiting on the
    // line or in a pause sees it at once.
    void requestStop()
    {
        stopFlag.fetchAndStoreOrdered(1);
        wake.raise();
    }

    const QString portName;
    const std::unique_ptr<VornSerialInterface> port;
    QAtomicInt stopFlag;
    VornWakeUp wake;
    VornPortCounters counters;
    qint32 packetNumber = 0;
    std::atomic<bool> trace;
};

#endif
