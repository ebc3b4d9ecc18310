#ifndef QTUNIXSERVERSOCKET_H
#define QTUNIXSERVERSOCKET_H

#include <QString>
#include <QTcpServer>

// A listening Unix-domain stream socket, run by the TCP server's machinery.
class QtUnixServerSocket : public QTcpServer
{
    Q_OBJECT
public:
    enum PathResult { Listening, ForeignFile, Failed };

    explicit QtUnixServerSocket(QObject* parent = nullptr);
    QtUnixServerSocket(const QString& path, QObject* parent = nullptr);

    // Listens on the path. A file left there by this user is replaced; a file
    // of another user is left alone and nothing listens, since the path
    // would otherwise lead this user's clients to that user's listener.
    PathResult setPath(const QString& path);
    // Stops listening and removes the socket file.
    void close();
    QString path() const { return m_path; }

private:
    QString m_path;
};

#endif
