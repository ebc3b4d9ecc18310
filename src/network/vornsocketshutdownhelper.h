#ifndef VORNSOCKETSHUTDOWNHELPER_H
#define VORNSOCKETSHUTDOWNHELPER_H

#include <QObject>
#include <QPointer>

// Cuts a client thread's socket off once, when the client is stopped: the
// socket loses its connections, so nothing more is read or reported, and
// the client's thread ends at once; the socket goes with its worker.
class VORNSocketShutdownHelper : public QObject
{
    Q_OBJECT
public:
    VORNSocketShutdownHelper(QObject* socket, QObject* parent = nullptr);

signals:
    void shutdownFinished();

public slots:
    void shutdown();

private:
    QPointer<QObject> m_socket;
    bool m_done = false;
};

#endif
