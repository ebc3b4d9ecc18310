#include "vornupdatesearch.h"

#include "vornserver.h"

// The server's slots the finders report to are not public: they are
// connected by name.
void VornUpdateSearch::find()
{
    if (m_udp)
        return;
    auto* finder = new VornUpdateFinder(m_server, m_hosts);
    m_udp = finder;
    m_udpObject = finder;
    m_udpResult = -1;
    QObject::connect(finder, &VornUpdateFinder::update_finder, m_server, &VornServer::update_finder);
    QObject::connect(finder, SIGNAL(update_findUrl(QString,int)), m_server, SLOT(update_findUrl(QString,int)));
    // The destructor tells the result before the object is gone.
    QObject::connect(finder, &VornUpdateFinder::searchEnded, m_server, [this](int rev) { m_udpResult = rev; });
    QObject::connect(finder, SIGNAL(destroyed(QObject*)), m_server, SLOT(del(QObject*)));
}

void VornUpdateSearch::forget(QObject* destroyed)
{
    if (!destroyed || destroyed != m_udpObject)
        return;
    m_udpObject = nullptr;
    if (m_udpResult != 0)
        return;
    auto* finder = new VornUpdateHttpFinder(m_server, m_hosts);
    m_http = finder;
    QObject::connect(finder, SIGNAL(update_findUrl(QString,int)), m_server, SLOT(update_findUrl(QString,int)));
    QObject::connect(finder, SIGNAL(destroyed(QObject*)), m_server, SLOT(del(QObject*)));
}

void VornUpdateSearch::clear()
{
    m_udpObject = nullptr;
    delete m_udp.data();
    delete m_http.data();
}
