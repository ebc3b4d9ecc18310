#ifndef VORNUPDATESEARCH_H
#define VORNUPDATESEARCH_H

#include <QPointer>

#include "vornupdatefinder.h"
#include "vornupdatehosts.h"
#include "vornupdatehttpfinder.h"

class VornServer;

// The server's update search: at most one UDP finder at a time, and the
// HTTPS finder that follows a UDP search that ran and found nothing.
class VornUpdateSearch
{
public:
    explicit VornUpdateSearch(VornServer* server) : m_server(server) {}

    void setHosts(const VornUpdateHosts& hosts) { m_hosts = hosts; }
    const VornUpdateHosts& hosts() const { return m_hosts; }

    void find();
    // What the server's del does when a finder is gone.
    void forget(QObject* destroyed);
    // Deletes both finders without starting another.
    void clear();

private:
    VornServer* m_server;
    VornUpdateHosts m_hosts;
    QPointer<VornUpdateFinder> m_udp;
    // The finder as its destroyed signal names it, when m_udp is null already.
    QObject* m_udpObject = nullptr;
    int m_udpResult = -1;
    QPointer<VornUpdateHttpFinder> m_http;
};

#endif
