#ifndef UNIXSIGNALBRIDGE_H
#define UNIXSIGNALBRIDGE_H

#include <QObject>

class QtServiceBase;

// Turns the first signal byte on the signal pipe into one orderly stop of the
// service, in the main thread. The pipe is watched from the evaluation
// aborter's thread: a script that never returns would keep a notifier of the
// main thread from firing, so the signal first aborts it.
class UnixSignalBridge : public QObject
{
    Q_OBJECT
public:
    UnixSignalBridge(QtServiceBase* service, QObject* parent);
    ~UnixSignalBridge() override;

private slots:
    void activated();

private:
    QtServiceBase* m_service;
};

#endif
