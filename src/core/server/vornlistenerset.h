#ifndef VORNLISTENERSET_H
#define VORNLISTENERSET_H

#include <QCoreApplication>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslKey>

#include <functional>
#include <optional>

#include "vornacceptgate.h"
#include "vornaddressspells.h"
#include "vorncertificatefiles.h"
#include "vornhttpconnectiontable.h"

class QAbstractSocket;
class QObject;
class VornConfigDom;
class VornHttpConnection;
class VornHttpServer;

// The server's HTTP and HTTPS listeners, one per port, with the connections
// they accepted, the forwarding rules, the key and certificate of HTTPS and
// the TCP and UDP ports that the host and its plug-ins use. Listeners and
// connections are children of the owner, which they reach as VornHttpHost.
class VornListenerSet
{
    Q_DECLARE_TR_FUNCTIONS(VornServer)
public:
    // Called with each listener the set makes, so that the owner can watch it.
    using Watch = std::function<void(QObject*)>;

    VornListenerSet(QObject* owner, Watch watch);

    // Ports given on the command line win over the configuration.
    void askPorts(quint16 httpPort, quint16 httpsPort);
    // The configured port text, unless a port was asked for; 0, 1 and 65535
    // let the listener choose.
    void settleHttpPort(const QString& portText);
    // Binds the HTTP listener; false (logged) when it cannot listen.
    bool openHttpListener();
    void setForwarding(const QMap<quint16, QString>& rules);
    // Finds the HTTPS port and its key and certificate from the ssl element
    // of the configuration, which it completes.
    void setUpHttps(VornConfigDom& config, bool sslEnabled);

    // Starts every listener that is not listening yet.
    bool listen();
    bool isListening() const;
    // Closes and deletes every connection, then stops every listener.
    void close();
    // Across a restart the listeners keep their ports, so that no other
    // process takes one meanwhile, and accept again once it is done;
    // established connections stay.
    void holdListeners();
    void releaseListeners();
    // Starts server-side TLS on a socket accepted on an HTTPS port.
    bool startEncryption(QAbstractSocket* socket);

    // At the limit a new connection takes the place of the longest-idle
    // one; with none idle the listeners stop accepting until one is.
    void setConnectionLimit(int limit);
    int connectionLimit() const { return m_gate.limit(); }
    // Connections of one peer address beyond it are closed as they come.
    void setAddressLimit(int limit);
    // The connection made of a socket just accepted, a child of the owner;
    // null for a socket refused, which is closed. A full table makes room
    // for it first.
    VornHttpConnection* openConnection(QObject* socket);
    // Whether a socket accepted for forwarding may stay, as for a
    // connection; it takes two places, its own and the destination's. It
    // makes no connection.
    bool admitForwarded(QObject* socket);
    void forgetConnection(QObject* connection);
    // The connections still there, dead entries dropped.
    QList<VornHttpConnection*> liveConnections();

    quint16 httpPort() const { return m_httpPort; }
    // The HTTP listener took another port than the one asked for.
    bool httpPortChosen() const { return m_httpPortChosen; }
    quint16 httpsPort() const { return m_httpsPort; }
    // The HTTP port, else the HTTPS one: it tells this host from others on
    // the machine (its command channel, its pid file).
    quint16 instancePort() const { return m_httpPort != 0 ? m_httpPort : m_httpsPort; }
    bool https() const { return m_https; }
    int maxPendingConnections() const { return m_maxPendingConnections; }
    // Bounded to 5..50, for every listener.
    void setMaxPendingConnections(int value);

    // The ports a script or plug-in said it uses, each once, ascending.
    void addTcpPort(quint16 port);
    void removeTcpPort(quint16 port);
    void addUdpPort(quint16 port);
    void removeUdpPort(quint16 port);
    bool isTcpPortUsed(quint16 port) const { return m_tcpPorts.contains(port); }
    bool isUdpPortUsed(quint16 port) const { return m_udpPorts.contains(port); }
    QList<quint16> tcpPorts() const { return m_tcpPorts; }
    QList<quint16> udpPorts() const { return m_udpPorts; }

private:
    bool admit(QObject* socket);
    void stopListeners();
    void noteListening(quint16 port);
    void registerListener(VornHttpServer* listener, quint16 port, const QString& nameFormat);
    void refuseHttps(QDomElement& ssl);
    void loadCertificates(const QDomElement& ssl);
    void installCertificate(const VornCertificateFiles::Pair& pair);
    void logCertificateBlock(const VornHttpServer* listener, const VornCertificateFiles::Pair& pair) const;
    void closeConnections();
    void updateGate();
    void watchListener(VornHttpServer* listener);
    // The places the forwarded pairs of every listener take.
    int forwardedSockets() const;
    // With the places a new client takes and those its peer's forwarded
    // pairs hold.
    bool admitPlaces(QAbstractSocket* client, int places, int forwardedOfAddress);
    static void refuse(QAbstractSocket* client);

    QObject* m_owner;
    Watch m_watch;
    VornCertificateFiles m_certificateFiles;
    QMap<quint16, QPointer<VornHttpServer>> m_listeners;
    QPointer<VornHttpServer> m_autoHttpListener;
    // The HTTP port was picked by the listener, not asked for: a later start
    // may pick again when another process took it meanwhile.
    bool m_httpPortChosen = false;
    quint16 m_httpPort = 0;
    quint16 m_httpsPort = 0;
    bool m_https = false;
    int m_maxPendingConnections = 25;
    QMap<quint16, QString> m_forwarding;
    QList<quint16> m_tcpPorts;
    QList<quint16> m_udpPorts;
    VornHttpConnectionTable m_connections;
    VornAddressSpells m_addressSpells;
    // Made only once a pair is installed: an empty key loads the TLS library.
    std::optional<QSslKey> m_sslKey;
    std::optional<QSslCertificate> m_sslCertificate;
    QString m_sslDir;
    // Last: its list of listeners reads the members above.
    VornAcceptGate m_gate;
};

#endif
