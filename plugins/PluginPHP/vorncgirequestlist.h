#ifndef VORNCGIREQUESTLIST_H
#define VORNCGIREQUESTLIST_H

#include <memory>
#include <vector>

#include "vorncgirequest.h"

// The requests, running or waiting for a child, in arrival order, each
// owned by the list.
class VornCgiRequestList
{
public:
    using Request = std::unique_ptr<VornCgiRequest>;

    void append(Request request) { m_requests.push_back(std::move(request)); }
    bool isEmpty() const { return m_requests.empty(); }
    int size() const { return int(m_requests.size()); }
    // The requests that hold a child (running, or ended with a feeder left).
    int childCount() const;

    VornCgiRequest* findByInterpreter(const QObject* process) const;
    VornCgiRequest* findByFeeder(const QObject* process) const;
    // The request that has waited longest for a child, or null.
    VornCgiRequest* firstWaiting() const;
    Request take(const VornCgiRequest* request);
    // The requests whose clock shows more than `limitMs`, newest first.
    std::vector<Request> takeExpired(qint64 limitMs);
    // Milliseconds until the oldest left is over `limitMs`; -1 when none is.
    qint64 msUntilExpiry(qint64 limitMs) const;

private:
    std::vector<Request> m_requests;
};

#endif
