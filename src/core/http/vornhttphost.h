#ifndef VORNHTTPHOST_H
#define VORNHTTPHOST_H

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

class QAbstractSocket;
class QObject;
class VornHttpHandler;

// The server settings that listeners and connections read at every use.
struct VornHttpSettings
{
    QString language;
    quint16 httpPort = 8080;
    bool https = false;
    int delayAnsMs = 1;
    int maxSizeBodyPOST = 4194304;
    int liveTimeNotUseCookieSec = 600;
    bool compressor = true;
    QStringList defFiles;
};

// What the HTTP classes need of the server object. The server implements it;
// listeners and connections find it by casting the parent they were made with,
// so they can be tested against a small stand-in.
class VornHttpHost
{
public:
    virtual ~VornHttpHost() = default;

    virtual VornHttpSettings httpSettings() const = 0;
    // Starts server-side TLS for a socket accepted on an HTTPS port.
    virtual bool httpSetSslPrivateKey(QAbstractSocket* socket) = 0;
    // The post whose pages the session of that cookie id is on: the one
    // the path its cookie keeps begins with, else the first post; null
    // without posts.
    virtual const VornHttpHandler* httpPostOfSession(const QString& session) = 0;
    virtual QString httpParseSpecialFileName(const QString& name) = 0;
    virtual QString httpFindSpecialFileName(const QString& name, bool* found) = 0;
    virtual bool httpSpecialFileNameExist(const QString& name) = 0;
    virtual bool httpIsTcpPortUsed(quint16 port) = 0;
    // Wraps a socket accepted by a listener into a connection.
    virtual void httpAddConnection(QObject* socket) = 0;
    // Whether a socket accepted for a forwarding rule may be relayed: with
    // the connection opened for it, it takes descriptors as connections do.
    // A refused one is closed.
    virtual bool httpAdmitForwarded(QObject* socket) = 0;
};

#endif
