#ifndef VORNLIFECYCLEHOST_H
#define VORNLIFECYCLEHOST_H

#include <QString>

// What the server's life cycle needs of the object scripts see: the signals
// that tell the programs and scripts of each step, and the edition's way of
// showing an error that stops the start.
class VornLifecycleHost
{
public:
    virtual ~VornLifecycleHost() = default;

    virtual void announceStatus(int code) = 0;
    virtual void announceInitialized() = 0;
    virtual void announceNotListening() = 0;
    virtual void announceStop() = 0;
    virtual void announceFinished() = 0;
    virtual void announcePostAdded(const QString& name) = 0;
    virtual void announcePostRemoved(const QString& name) = 0;
    // Logged already; the desktop edition shows it in a box as well.
    virtual void showStartError(const QString& text) = 0;
};

#endif
