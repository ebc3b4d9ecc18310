#ifndef VORNADDRESSTEXT_H
#define VORNADDRESSTEXT_H

#include <QString>
#include <QStringList>
#include <QtNetwork/QHostAddress>

// How the socket classes write addresses for scripts. The TCP classes show
// "localhost" for the loopback address of the address's own protocol; the
// UDP and WebSocket classes show the address itself.
class VornAddressText
{
public:
    VornAddressText() = delete;

    // "localhost" for the own loopback, else ipv4() or ipv6().
    static QString text(const QHostAddress& address);
    static QString textV6(const QHostAddress& address);
    // Dotted IPv4 text; an IPv4-mapped address gives its IPv4 form, any
    // other IPv6 address "0.0.0.0".
    static QString ipv4(const QHostAddress& address);
    static QString ipv6(const QHostAddress& address);
    // The any-address, then every address of every interface.
    static QStringList allAddresses();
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
