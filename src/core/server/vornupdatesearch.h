#ifndef VORNUPDATESEARCH_H
#define VORNUPDATESEARCH_H

#include <QObject>
#include <QPointer>

#include "vornupdatefinder.h"
#include "vornupdatehosts.h"
#include "vornupdatehttpfinder.h"
#include "vornupdateoffer.h"
#include "vornupdatequery.h"

struct VornServerState;

// The server's update search: at most one UDP finder at a time, and the
// HTTPS finder that follows a UDP search that ran and found nothing. The
// finders are children of the context object, where scripts see them.
class VornUpdateSearch : public QObject
{
    Q_OBJECT
public:
    VornUpdateSearch(QObject* context, const VornServerState& state);

    void setHosts(const VornUpdateHosts& hosts) { m_hosts = hosts; }
    const VornUpdateHosts& hosts() const { return m_hosts; }

    void find();
    // Deletes both finders without starting another.
    void clear();

signals:
    // Each finder, as it is made.
    void finderMade(QObject* finder);
    void offerFound(const VornUpdateOffer& offer);

private:
    VornUpdateQuery query() const;
    void udpSearchEnded(VornUpdateResult result);

    QObject* m_context;
    const VornServerState& m_state;
    VornUpdateHosts m_hosts;
    QPointer<VornUpdateFinder> m_udp;
    QPointer<VornUpdateHttpFinder> m_http;
};

#endif
