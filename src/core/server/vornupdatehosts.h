#ifndef VORNUPDATEHOSTS_H
#define VORNUPDATEHOSTS_H

#include <QList>
#include <QString>
#include <QStringList>
#include <QtNetwork/QHostAddress>

// Where the host looks for update offers: the update hosts in the order
// they are asked, the port both finders use, and how long a search lasts.
class VornUpdateHosts
{
public:
    static constexpr quint16 kDefaultPort = 56026;
    static constexpr int kDefaultSearchMs = 11111;
    static QStringList defaultHosts();

    QStringList hosts = defaultHosts();
    quint16 port = kDefaultPort;
    int searchMs = kDefaultSearchMs;

    // The entries that are names to look up; the others are addresses.
    QStringList hostNames() const;
    QList<QHostAddress> addresses() const;
};

#endif
