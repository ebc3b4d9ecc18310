#ifndef VORNFRAMEDENDPOINT_H
#define VORNFRAMEDENDPOINT_H

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <functional>

#include "vorntrafficcounters.h"

class VornFraming;

// The send side and the traffic counters that every framed link of a
// script object shares: the local, TCP and WebSocket clients and the
// client threads of the servers. A message goes framed, or in raw mode as
// its bytes, encrypted while the link encrypts; the traffic line is built
// only while the trace is on, and what the link took is counted. The
// endpoint lives as long as its object, which holds the framing.
class VornFramedEndpoint
{
public:
    // How an object puts bytes on its link.
    class Link
    {
    public:
        // What the link took: 0 or less for nothing.
        virtual qint64 write(const QByteArray& bytes) = 0;
        // The traffic line of a send of `size` bytes (raw: before encryption).
        virtual QString sendLine(bool rawSend, qint64 size) const = 0;

    protected:
        ~Link() = default;
    };

    using Report = std::function<void(const char* function, const QString& text, int level)>;

    // The framing reports to `report` while `trace` is on, as the sends do.
    VornFramedEndpoint(VornFraming& framing, Link& link, Report report, std::function<bool()> trace);
    // The framing's password is overwritten.
    ~VornFramedEndpoint();

    // Framed or raw as the framing says; 0 when nothing went out.
    qint64 send(const QVariant& message);
    qint64 sendFramed(const QVariant& message);
    qint64 sendRaw(const QVariant& message);

    VornTrafficCounters counters;

private:
    qint64 written(qint64 taken);

    VornFraming& m_framing;
    Link& m_link;
    Report m_report;
    std::function<bool()> m_trace;
};

#endif
