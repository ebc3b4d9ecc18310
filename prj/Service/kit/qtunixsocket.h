#ifndef QTUNIXSOCKET_H
#define QTUNIXSOCKET_H

#include <QTcpSocket>

#include <sys/types.h>

// A stream socket connected to a Unix-domain path.
class QtUnixSocket : public QTcpSocket
{
    Q_OBJECT
public:
    explicit QtUnixSocket(QObject* parent = nullptr);

    // Connects only when the file at the path is a socket of the given owner
    // and the process listening on it runs as that user, so that nothing is
    // sent to a socket another user put in a shared directory.
    bool connectTo(const QString& path, uid_t owner);
};

#endif
