#ifndef VORNADDRESSTEXT_H
#define VORNADDRESSTEXT_H

#include <QString>
#include <QtNetwork/QHostAddress>

// How the TCP classes write addresses for scripts: "localhost" for the
// loopback address of the address's own protocol, else the dotted IPv4
// value (all zeros for an IPv6 address without one) or the IPv6 text.
class VORNAddressText
{
public:
    VORNAddressText() = delete;

    static QString text(const QHostAddress& address);
    static QString textV6(const QHostAddress& address);
    // One of this machine's interface addresses, directly or as IPv4, or
    // a loopback address.
    static bool isLocal(const QHostAddress& address);
    // Host and port of "host:port": the text before the first colon and the
    // decimal number after the last one; false, with the reason, otherwise.
    static bool splitHostPort(const QString& text, QString* host, int* port, QString* failure);
    // 6 for an IPv6 address, else 4.
    static int version(const QHostAddress& address);
};

#endif
