/*
 * Fixes the moment by which a closing connection has to be finished. The constructor walks up the
 * parents and connects the stop signals it finds; the first signal freezes the deadline, and until
 * then deadline() grants the full time from the moment of the call.
 */
#include "vornsqlstopclock.h"

#include <QVariant>

#include "plugin_base.h"
#include "vornscriptobjects.h"

namespace {

// The host's own default, for a connection without a host.
constexpr int kDefaultTimeoutEndMs = 15000;

} // namespace

VornSqlStopClock::VornSqlStopClock(QObject* object)
{
    for (QObject* o = object; o; o = o->parent()) {
        if (vornClassIs(o, "VornPost"))
            connect(o, SIGNAL(stop()), this, SLOT(stopAnnounced()));
        // The walk does not stop here, so the outermost matching ancestor is kept.
        if (vornClassIs(o, "VornServer"))
            m_server = o;
    }
    if (!m_server)
        m_server = Plugin_base::findServer();
    if (m_server)
        connect(m_server, SIGNAL(stop()), this, SLOT(stopAnnounced()));
}

QDeadlineTimer VornSqlStopClock::deadline() const
{
    return m_deadline.isForever() ? QDeadlineTimer(timeoutEndMs()) : m_deadline;
}

void VornSqlStopClock::stopAnnounced()
{
    // A later announcement must not extend the time already running.
    if (m_deadline.isForever())
        m_deadline = QDeadlineTimer(timeoutEndMs());
}

int VornSqlStopClock::timeoutEndMs() const
{
    const QVariant value = m_server ? m_server->property("timeout_end") : QVariant();
    return value.isValid() ? value.toInt() : kDefaultTimeoutEndMs;
}
