#ifndef VORNACCEPTGATE_H
#define VORNACCEPTGATE_H

#include <QAbstractSocket>
#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>

class QTcpServer;
class VornHttpServer;

// Keeps the open HTTP connections under a limit below the file limit. At
// the limit the listeners stop accepting, so new clients wait in the
// kernel's queue instead of every accept failing for want of descriptors,
// and they accept again once a connection has closed. An accept that fails
// all the same (the descriptors went elsewhere) pauses its listener; it is
// tried again when a connection closes or after a pause, never in a loop.
class VornAcceptGate : public QObject
{
    Q_OBJECT
public:
    using Listeners = std::function<QList<VornHttpServer*>()>;

    VornAcceptGate(QObject* logOwner, Listeners listeners);

    int limit() const { return m_limit; }
    void setLimit(int limit);
    void watch(QTcpServer* listener);
    // After a connection opened or closed, with the number now open.
    void update(int open);
    // Held, the listeners keep their ports but accept nothing: a restart
    // lets new clients wait in the kernel's queue instead of refusing them.
    void setHeld(bool held);

private:
    void acceptFailed(QAbstractSocket::SocketError error);
    void retry();
    void setAccepting(bool on);

    QObject* m_logOwner;
    Listeners m_listeners;
    int m_limit = 0;
    int m_open = 0;
    bool m_full = false;
    bool m_failed = false;
    bool m_held = false;
    QTimer m_retry;
};

#endif
