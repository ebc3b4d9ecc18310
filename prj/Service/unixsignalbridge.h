#ifndef UNIXSIGNALBRIDGE_H
#define UNIXSIGNALBRIDGE_H

#include <QObject>

class QSocketNotifier;
class QtServiceBase;

// Turns the first signal byte on the signal pipe into one orderly stop of the
// service, in the main thread.
class UnixSignalBridge : public QObject
{
    Q_OBJECT
public:
    UnixSignalBridge(QtServiceBase* service, QObject* parent);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void activated();

    QtServiceBase* m_service;
    QSocketNotifier* m_notifier;
};

#endif
