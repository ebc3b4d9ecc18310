#ifndef VORNHTTPADDRESS_H
#define VORNHTTPADDRESS_H

#include <QHostAddress>
#include <QString>

namespace VornHttp {

// Dotted IPv4 text; an IPv6 address that maps no IPv4 one gives 0.0.0.0.
inline QString ipv4Text(const QHostAddress& address)
{
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return QHostAddress(ok ? v4 : 0u).toString();
}

}  // namespace VornHttp

#endif
