/*
 * Each step runs only if the one before it succeeded, so a failure leaves the later ones untried
 * and keeps the relay's output so far for the test's message.
 */
#include "connectedrelay.h"

const QString ConnectedRelay::connectedLine = QStringLiteral("подсоединился к tcp://127.0.0.2:3005");

bool ConnectedRelay::start(const QStringList& options)
{
    if (!device.listen(RelayTree::port) || !tree.startForDevice(options) || !device.waitForRelay()
        || !tree.waitForOutput(connectedLine) || !client.open(RelayTree::port)) {
        failure = tree.output();
        return false;
    }
    return true;
}
