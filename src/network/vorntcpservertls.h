#ifndef VORNTCPSERVERTLS_H
#define VORNTCPSERVERTLS_H

#include "vornserverkeypair.h"

class QSslSocket;

// The TLS settings of a TCP server: the key pair, sought in the
// installation's etc/ssl unless a folder is given and put on every socket
// the server accepts, and the peer verification its client threads report.
class VornTcpServerTls : public VornServerKeyPair
{
public:
    VornTcpServerTls(Report report, std::function<bool()> trace);

    // Puts the protocol, key and certificate on the socket; false, with an
    // error reported, when the socket does not take them.
    bool applyTo(QSslSocket* socket) const;

    int verifyMode = 0;

private:
    Report m_report;
};

#endif
