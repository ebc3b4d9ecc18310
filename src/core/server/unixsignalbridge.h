#ifndef UNIXSIGNALBRIDGE_H
#define UNIXSIGNALBRIDGE_H

#include <QObject>

// Turns the first signal byte on the signal pipe into one stop request of the
// program, in the main thread. The pipe is watched from the evaluation
// aborter's thread: a script that never returns would keep a notifier of the
// main thread from firing, so the signal first aborts it.
class UnixSignalBridge : public QObject
{
    Q_OBJECT
public:
    explicit UnixSignalBridge(QObject* parent);
    ~UnixSignalBridge() override;

signals:
    // Once, after the first SIGINT or SIGTERM; the program stops in order.
    void stopRequested();

private slots:
    void activated();
};

#endif
