/*
 * Turns a message into framed or raw bytes, puts them on the link and counts what it took. Both
 * send paths return the link's own result through written, while the counters rise only for a
 * positive one. The framing is held by reference and must outlive the endpoint, whose destructor
 * still uses it.
 */
#include "vornframedendpoint.h"

#include "vornframing.h"
#include "vornsockettypes.h"

VornFramedEndpoint::VornFramedEndpoint(VornFraming& framing, Link& link, Report report, std::function<bool()> trace)
    : m_framing(framing), m_link(link), m_report(std::move(report)), m_trace(std::move(trace))
{
    VornSocketTypes::registerAll();
    // Passes the members, since the parameters of the same purpose were moved from above.
    m_framing.setReport(m_report, m_trace);
}

VornFramedEndpoint::~VornFramedEndpoint()
{
    m_framing.wipePassword();
}

qint64 VornFramedEndpoint::send(const QVariant& message)
{
    return m_framing.raw() ? sendRaw(message) : sendFramed(message);
}

qint64 VornFramedEndpoint::sendFramed(const QVariant& message)
{
    const QByteArray frame = m_framing.frame(message);
    if (frame.isEmpty())
        return 0;
    if (m_trace())
        m_report("sendMessage_var", m_link.sendLine(false, frame.size()), 1);
    return written(m_link.write(frame));
}

qint64 VornFramedEndpoint::sendRaw(const QVariant& message)
{
    bool ok = false;
    const QByteArray bytes = m_framing.rawMessage(message, &ok);
    if (!ok)
        return 0;
    if (m_trace())
        m_report("sendMessage_raw", m_link.sendLine(true, bytes.size()), 1);
    return written(m_link.write(m_framing.encryptRaw(bytes)));
}

qint64 VornFramedEndpoint::written(qint64 taken)
{
    if (taken > 0)
        counters.countOut(taken);
    return taken;
}
