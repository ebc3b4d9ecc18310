#ifndef VORNTCPLINKREPORT_H
#define VORNTCPLINKREPORT_H

#include <QString>
#include <QVariantMap>

class QSslSocket;
class VornFraming;
struct VornTrafficCounters;

// The texts and numbers a TCP client or scanner reports of its socket:
// addresses, the negotiated cipher and the connection report. Without a
// socket every method gives the "no socket" value of its property.
class VornTcpLinkReport
{
public:
    VornTcpLinkReport() = delete;

    static QString localAddress(const QSslSocket* socket, bool v6);
    static QString peerAddress(const QSslSocket* socket, bool v6);
    static int tcpVer(const QSslSocket* socket);
    // "UnknownProtocol" unless the link is up and no close is asked for.
    static QString protocolText(const QSslSocket* socket, bool closing);
    enum Method { Encryption, Authentication, KeyExchange };
    static QString method(const QSslSocket* socket, Method which);
    static int bits(const QSslSocket* socket, bool used);
    static QString mode(const QSslSocket* socket);
    // The cipher keys of an encrypted link, the protocol as the sslProto
    // property shows it.
    static void addCipher(const QSslSocket* socket, QVariantMap* info);
    // The connection report of clientInfo.
    static QVariantMap clientInfo(const QSslSocket* socket, const VornFraming& framing,
                                  const VornTrafficCounters& traffic, const QString& verifyMode);
    // The traffic line of a send of `size` bytes to the peer.
    static QString sendLine(bool rawSend, bool encrypted, bool compressed, const QString& peerAddress, int peerPort,
                            qint64 size);
};

#endif
