#include "vornupdatehosts.h"

// A host of the local network, an address of it, and two hosts on the
// internet; installations name their own.
QStringList VornUpdateHosts::defaultHosts()
{
    return {QStringLiteral("vornupdate"), QStringLiteral("192.168.0.250"), QStringLiteral("update.vorn.example"),
            QStringLiteral("mirror.vorn.example")};
}

QStringList VornUpdateHosts::hostNames() const
{
    QStringList names;
    for (const QString& entry : hosts) {
        if (QHostAddress(entry).isNull())
            names.append(entry);
    }
    return names;
}

QList<QHostAddress> VornUpdateHosts::addresses() const
{
    QList<QHostAddress> list;
    for (const QString& entry : hosts) {
        const QHostAddress address(entry);
        if (!address.isNull())
            list.append(address);
    }
    return list;
}
