#ifndef VORNSERIALHOOKS_H
#define VORNSERIALHOOKS_H

#include <QStringList>
#include <QVariant>

#include <functional>

class QObject;

// What the server needs of the serial ports, which are built above it: the
// port elevator (for its idle signal), the ports held by direct port
// objects and the task queues. The programs install them before the first
// server starts; left empty, the host has no serial ports in use.
struct VornSerialHooks
{
    std::function<QObject*()> elevator;
    std::function<int()> openPortsCount;
    std::function<void()> haltAllOpenPorts;
    std::function<QStringList()> listOpenPorts;
    std::function<QVariant(const QString&)> openPortInfo;
    std::function<int()> queueCount;
    std::function<void()> deleteAllQueues;
    std::function<QStringList()> queueNames;
    std::function<QVariant(const QString&)> queueInfo;

    static void install(const VornSerialHooks& hooks);
    static const VornSerialHooks& installed();

    // Both lists of ports in use, each sorted.
    QStringList sortedQueueNames() const;
    QStringList sortedOpenPorts() const;
};

#endif
