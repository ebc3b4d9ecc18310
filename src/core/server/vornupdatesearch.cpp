/*
 * Runs the UDP finder first and, when its destructor reports NothingFound, the HTTPS finder,
 * passing on offers from either. The guarded pointers turn null as finders are deleted, which lets
 * find start a new search.
 */
#include "vornupdatesearch.h"

#include "vornserverstate.h"
#include "vornversion.h"

VornUpdateSearch::VornUpdateSearch(QObject* context, const VornServerState& state)
    : m_context(context)
    , m_state(state)
{
}

VornUpdateQuery VornUpdateSearch::query() const
{
    // Built anew for each finder, so the HTTPS one gets the server state of its own start.
    VornUpdateQuery query;
    query.ownRev = QString::fromLatin1(VORN_REVISION).toInt();
    query.toolchain = QStringLiteral(VORN_TOOLCHAIN);
    query.startSoon = m_state.status == VornStatus::Initialized;
    query.selfSignedAllowed = m_state.ignoreSelfSignSsl;
    return query;
}

void VornUpdateSearch::find()
{
    if (m_udp)
        return;
    auto* finder = new VornUpdateFinder(m_context, m_hosts, query());
    m_udp = finder;
    connect(finder, &VornUpdateFinder::offerFound, this, &VornUpdateSearch::offerFound);
    // The destructor tells the result before the object is gone.
    connect(finder, &VornUpdateFinder::searchEnded, this, &VornUpdateSearch::udpSearchEnded);
    emit finderMade(finder);
}

void VornUpdateSearch::udpSearchEnded(VornUpdateResult result)
{
    if (result != VornUpdateResult::NothingFound)
        return;
    auto* finder = new VornUpdateHttpFinder(m_context, m_hosts, query());
    m_http = finder;
    connect(finder, &VornUpdateHttpFinder::offerFound, this, &VornUpdateSearch::offerFound);
    emit finderMade(finder);
}

void VornUpdateSearch::clear()
{
    // Deleting the UDP finder emits searchEnded; were it still connected, a NothingFound would
    // start a new HTTPS finder here.
    if (m_udp)
        m_udp->disconnect(this);
    delete m_udp.data();
    delete m_http.data();
}
