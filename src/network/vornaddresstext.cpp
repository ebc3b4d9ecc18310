/*
 * Writes host addresses as text for scripts and sorts them into local or remote, IPv4 or IPv6.
 * text and textV6 share their tests for null and loopback and differ in the conversion that
 * follows. The interface addresses are asked of the system at each call, so the answers follow
 * changes of the network.
 */
#include "vornaddresstext.h"

#include <QCoreApplication>
#include <QtNetwork/QNetworkInterface>

namespace {

bool isOwnLoopback(const QHostAddress& address)
{
    if (address.protocol() == QAbstractSocket::IPv6Protocol)
        return address == QHostAddress(QHostAddress::LocalHostIPv6);
    return address == QHostAddress(QHostAddress::LocalHost);
}

} // namespace

QString VornAddressText::text(const QHostAddress& address)
{
    if (address.isNull())
        return QString();
    if (isOwnLoopback(address))
        return QStringLiteral("localhost");
    return ipv4(address);
}

QString VornAddressText::textV6(const QHostAddress& address)
{
    if (address.isNull())
        return QString();
    if (isOwnLoopback(address))
        return QStringLiteral("localhost");
    return ipv6(address);
}

QString VornAddressText::ipv4(const QHostAddress& address)
{
    return QHostAddress(address.toIPv4Address()).toString();
}

QString VornAddressText::ipv6(const QHostAddress& address)
{
    return QHostAddress(address.toIPv6Address()).toString();
}

QStringList VornAddressText::allAddresses()
{
    QStringList list{QHostAddress(QHostAddress::Any).toString()};
    for (const QHostAddress& address : QNetworkInterface::allAddresses())
        list.append(address.toString());
    return list;
}

bool VornAddressText::isLocal(const QHostAddress& address)
{
    const QList<QHostAddress> own = QNetworkInterface::allAddresses();
    if (own.contains(address) || address.isLoopback())
        return true;
    // A dual-stack socket shows an IPv4 peer as ::ffff:a.b.c.d, while the interface list holds
    // plain IPv4 addresses, so the IPv4 form is looked up too.
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    return mapped && own.contains(QHostAddress(v4));
}

int VornAddressText::version(const QHostAddress& address)
{
    return address.protocol() == QAbstractSocket::IPv6Protocol ? 6 : 4;
}

// Without a colon, host and port stay untouched. With a bad number both are written before the
// check: "srv:x" leaves "srv" and 0 and returns false.
bool VornAddressText::splitHostPort(const QString& text, QString* host, int* port, QString* failure)
{
    if (!text.contains(QLatin1Char(':'))) {
        *failure = QCoreApplication::translate("VORNTcpSocketObject", "не найден разделитель :");
        return false;
    }
    const QStringList parts = text.split(QLatin1Char(':'));
    bool ok = false;
    *host = parts.first();
    *port = parts.last().toInt(&ok, 10);
    if (!ok)
        *failure = QCoreApplication::translate("VORNTcpSocketObject", "порт не определен");
    return ok;
}
