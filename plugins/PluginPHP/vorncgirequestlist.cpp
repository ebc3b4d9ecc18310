/*
 * Holds the requests in a vector in arrival order and finds them by process, by stage or by age
 * with linear scans. The find methods lend pointers that the list still owns, while take and
 * takeExpired move ownership out to the caller.
 */
#include "vorncgirequestlist.h"

#include <algorithm>

// The null test keeps a null `process` from matching a request that has no interpreter yet or
// whose interpreter was deleted.
VornCgiRequest* VornCgiRequestList::findByInterpreter(const QObject* process) const
{
    for (const Request& request : m_requests) {
        if (request->interpreter && request->interpreter.data() == process)
            return request.get();
    }
    return nullptr;
}

VornCgiRequest* VornCgiRequestList::findByFeeder(const QObject* process) const
{
    for (const Request& request : m_requests) {
        if (request->feeder && request->feeder.data() == process)
            return request.get();
    }
    return nullptr;
}

int VornCgiRequestList::childCount() const
{
    return int(std::count_if(m_requests.begin(), m_requests.end(), [](const Request& request) {
        return request->stage != VornCgiRequest::Stage::Waiting;
    }));
}

VornCgiRequest* VornCgiRequestList::firstWaiting() const
{
    const auto it = std::find_if(m_requests.begin(), m_requests.end(), [](const Request& request) {
        return request->stage == VornCgiRequest::Stage::Waiting;
    });
    return it == m_requests.end() ? nullptr : it->get();
}

VornCgiRequestList::Request VornCgiRequestList::take(const VornCgiRequest* request)
{
    const auto it = std::find_if(m_requests.begin(), m_requests.end(),
                                 [request](const Request& each) { return each.get() == request; });
    if (it == m_requests.end())
        return nullptr;
    // Moved out before the erase, which would otherwise destroy the request along with its slot.
    Request taken = std::move(*it);
    m_requests.erase(it);
    return taken;
}

std::vector<VornCgiRequestList::Request> VornCgiRequestList::takeExpired(qint64 limitMs)
{
    std::vector<Request> expired;
    // Walks backwards: erase returns the place after the gap, and the next step down lands on the
    // neighbour not yet looked at.
    for (auto it = m_requests.end(); it != m_requests.begin();) {
        --it;
        if ((*it)->clock.elapsed() > limitMs) {
            expired.push_back(std::move(*it));
            it = m_requests.erase(it);
        }
    }
    return expired;
}

qint64 VornCgiRequestList::msUntilExpiry(qint64 limitMs) const
{
    qint64 oldest = -1;
    for (const Request& request : m_requests)
        oldest = std::max(oldest, request->clock.elapsed());
    // The extra millisecond matches the strict comparison in takeExpired: with a limit of 1000 and
    // an oldest age of 400 this gives 601. An overdue request gives 1, and -1 is left to mean an
    // empty list.
    return oldest < 0 ? -1 : std::max<qint64>(limitMs - oldest + 1, 1);
}
