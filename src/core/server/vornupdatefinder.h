#ifndef VORNUPDATEFINDER_H
#define VORNUPDATEFINDER_H

#include <QList>
#include <QObject>
#include <QSet>
#include <QVariant>
#include <QtNetwork/QHostInfo>

#include "vornupdatehosts.h"

class VornServer;
class VORNUdpRecv;

// Asks the local networks and the update hosts over UDP whether a newer
// build of the host is offered. Only offers from the update hosts count.
class VornUpdateFinder : public QObject
{
    Q_OBJECT
public:
    VornUpdateFinder(VornServer* server, const VornUpdateHosts& hosts);
    ~VornUpdateFinder() override;

    // -1 before the query went out, 0 while nothing was found, else the
    // build number accepted.
    int foundRev() const { return m_foundRev; }

signals:
    void update_finder(const QVariant& offer);
    void update_findUrl(const QString& url, int rev);
    // From the destructor, with the result the search ended with.
    void searchEnded(int foundRev);

private slots:
    void sendMessage();
    void readyRead(const QVariant& data, const QString& host, quint16 port);
    void sl_lookedUp(const QHostInfo& host);

private:
    void addReceiver(const QHostAddress& address);
    bool fromUpdateHost(const QString& host) const;
    bool offerSound(const QVariantMap& offer);
    void accept(QVariantMap offer, const QString& host);
    void stopSearch();
    void refuse(const QString& text);

    VornServer* m_server;
    VornUpdateHosts m_hosts;
    QList<VORNUdpRecv*> m_receivers;
    QList<int> m_lookupIds;
    QSet<QString> m_updateHostAddresses;
    QVariantMap m_query;
    int m_foundRev = -1;
    QString m_foundUrl;
    bool m_trace = false;
};

#endif
