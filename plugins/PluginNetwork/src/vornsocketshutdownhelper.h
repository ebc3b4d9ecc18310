#ifndef VORNSOCKETSHUTDOWNHELPER_H
#define VORNSOCKETSHUTDOWNHELPER_H

#include <QObject>
#include <QPointer>

// Detaches a client thread's socket once, when the peer goes or the client
// is stopped: the socket loses its connections and parent and is deleted in
// the application's thread, so the worker's thread can end at once.
class VORNSocketShutdownHelper : public QObject
{
    Q_OBJECT
public:
    VORNSocketShutdownHelper(QObject* socket, QObject* worker, QObject* parent = nullptr);

signals:
    void shutdownFinished();

public slots:
    void shutdown();

private:
    QPointer<QObject> m_socket;
    QPointer<QObject> m_worker;
    bool m_done = false;
};

#endif
