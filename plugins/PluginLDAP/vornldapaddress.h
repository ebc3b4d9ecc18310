#ifndef VORNLDAPADDRESS_H
#define VORNLDAPADDRESS_H

#include <QString>

// The texts that say where a directory is: a server written as a host, a
// host and port, a bracketed IPv6 address with or without port, or a whole
// URI; the URI a connection is opened with; the search base of a DNS
// domain; and whether a server is this machine.
class VornLdapAddress
{
public:
    struct Host
    {
        QString host;
        // 0 when the text names no port.
        int port = 0;
    };

    // Empty host for an empty text. "dc1:636" gives port 636, "dc1:abc"
    // 389; "[::1]:636" keeps its brackets; "ldap://" and "ldaps://" texts
    // are kept whole.
    static Host parseHost(const QString& text);
    static bool isUri(const QString& host);
    // "ldaps" for the two TLS ports, else "ldap"; a URI host is the URI.
    static QString uri(const QString& host, quint16 port);
    // "x.y" gives "DC=X,DC=Y".
    static QString baseDn(const QString& domain);
    // The host of a URI or a host text, resolved: true only when every
    // address it has is a loopback address.
    static bool isLoopback(const QString& host);
};

#endif
