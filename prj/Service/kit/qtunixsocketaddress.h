#ifndef QTUNIXSOCKETADDRESS_H
#define QTUNIXSOCKETADDRESS_H

#include <QByteArray>
#include <QString>

#include <sys/socket.h>
#include <sys/un.h>

// A Unix-domain socket address made from a path: the path in Latin-1, cut to
// the size of the address's path field, so that the file checked and the
// address bound or connected to are the same name.
class QtUnixSocketAddress
{
public:
    explicit QtUnixSocketAddress(const QString& path);

    const QByteArray& fileName() const { return m_fileName; }
    const sockaddr* address() const { return reinterpret_cast<const sockaddr*>(&m_address); }
    socklen_t length() const { return m_length; }

private:
    QByteArray m_fileName;
    sockaddr_un m_address;
    socklen_t m_length;
};

#endif
