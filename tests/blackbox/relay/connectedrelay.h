#ifndef CONNECTEDRELAY_H
#define CONNECTEDRELAY_H

#include <QStringList>

#include "devicesimulator.h"
#include "relayclient.h"
#include "relaytree.h"

// The relay with its device and one WebSocket client, as most tests need it.
struct ConnectedRelay
{
    static const QString connectedLine;

    ~ConnectedRelay() { tree.stop(); }

    // The device listens, the relay connects to it, the client to the relay;
    // false with the relay's output in `failure` otherwise.
    bool start(const QStringList& options = QStringList());

    RelayTree tree;
    DeviceSimulator device;
    RelayClient client;
    QString failure;
};

#endif
