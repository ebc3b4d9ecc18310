#ifndef QTSERVICESYSPRIVATE_H
#define QTSERVICESYSPRIVATE_H

#include <QByteArray>
#include <QHash>
#include <QList>

#include "qtservicecontrolreader.h"
#include "qtunixserversocket.h"

class QTcpSocket;
class QtServiceControlCommand;

// The control server of a running service: answers the command lines of
// its control socket and carries them out on the current service.
class QtServiceSysPrivate : public QtUnixServerSocket
{
    Q_OBJECT
public:
    explicit QtServiceSysPrivate(int serviceFlags = 0);

    int serviceFlags = 0;
    // Syslog keeps the identifier it was opened with, so it lives as long as
    // the service runs.
    QByteArray syslogIdent;

protected:
    void incomingConnection(qintptr descriptor) override;

private slots:
    void slotReady();
    void slotClosed();

private:
    void carryOut(const QtServiceControlCommand& command);
    void drop(QTcpSocket* socket);

    QHash<QTcpSocket*, QtServiceControlReader> m_buffers;
    // Oldest first.
    QList<QTcpSocket*> m_connections;
};

#endif
