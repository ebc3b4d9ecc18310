#ifndef VORNADDRESSTEXT_H
#define VORNADDRESSTEXT_H

#include <QString>
#include <QStringList>

class QHostAddress;

// How the socket classes show addresses to scripts.
class VORNAddressText
{
public:
    VORNAddressText() = delete;

    // Dotted IPv4 text; an IPv4-mapped address gives its IPv4 form, any
    // other IPv6 address "0.0.0.0".
    static QString ipv4(const QHostAddress& address);
    static QString ipv6(const QHostAddress& address);
    // The any-address, then every address of every interface.
    static QStringList allAddresses();
    // An address of this machine: of an interface, or a loopback one.
    static bool isLocal(const QHostAddress& address);
};

#endif
