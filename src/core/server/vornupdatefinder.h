#ifndef VORNUPDATEFINDER_H
#define VORNUPDATEFINDER_H

#include <QList>
#include <QObject>
#include <QSet>
#include <QVariant>
#include <QtNetwork/QHostInfo>

#include "vornupdatehosts.h"
#include "vornupdateoffer.h"
#include "vornupdatequery.h"

class VORNUdpRecv;

// Asks the local networks and the update hosts over UDP whether a newer
// build of the host is offered. Only offers from the update hosts count.
class VornUpdateFinder : public QObject
{
    Q_OBJECT
public:
    VornUpdateFinder(QObject* parent, const VornUpdateHosts& hosts, const VornUpdateQuery& query);
    ~VornUpdateFinder() override;

signals:
    void offerFound(const VornUpdateOffer& offer);
    // From the destructor, with the result the search ended with.
    void searchEnded(VornUpdateResult result);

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

    VornUpdateHosts m_hosts;
    VornUpdateQuery m_ownBuild;
    QList<VORNUdpRecv*> m_receivers;
    QList<int> m_lookupIds;
    QSet<QString> m_updateHostAddresses;
    QVariantMap m_query;
    VornUpdateResult m_result = VornUpdateResult::NotAsked;
    VornUpdateOffer m_found;
    bool m_trace = false;
};

#endif
