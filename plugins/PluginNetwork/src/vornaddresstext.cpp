/*
 * Turns host addresses into text for scripts and tells whether an address belongs to this machine.
 */
#include "vornaddresstext.h"

#include <QtNetwork/QHostAddress>
#include <QtNetwork/QNetworkInterface>

QString VORNAddressText::ipv4(const QHostAddress& address)
{
    return QHostAddress(address.toIPv4Address()).toString();
}

QString VORNAddressText::ipv6(const QHostAddress& address)
{
    return QHostAddress(address.toIPv6Address()).toString();
}

QStringList VORNAddressText::allAddresses()
{
    QStringList list{QHostAddress(QHostAddress::Any).toString()};
    for (const QHostAddress& address : QNetworkInterface::allAddresses())
        list.append(address.toString());
    return list;
}

bool VORNAddressText::isLocal(const QHostAddress& address)
{
    if (address.isNull())
        return false;
    const QList<QHostAddress> local = QNetworkInterface::allAddresses();
    if (local.contains(address) || address.isLoopback())
        return true;
    const QHostAddress v4(address.toIPv4Address());
    return !v4.isNull() && v4.toIPv4Address() != 0 && local.contains(v4);
}
