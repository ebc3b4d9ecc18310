/*
 * Turns the server's state into a yes or no for one request, and on a no both answers the
 * connection and logs the reason.
 */
#include "vornrequestgate.h"

#include "vornhttpconnection.h"
#include "vornserverlog.h"
#include "vornserverstate.h"

VornRequestGate::Refusal VornRequestGate::check(const VornServerState& state)
{
    // The pause is tested first, so a paused server that is also not initialised reports the
    // pause.
    if (state.paused)
        return Refusal::Paused;
    if (state.status != VornStatus::Initialized)
        return Refusal::NotInitialized;
    return Refusal::None;
}

QString VornRequestGate::text(Refusal refusal)
{
    switch (refusal) {
    case Refusal::Paused: return tr("сервер приостановлен");
    case Refusal::NotInitialized: return tr("сервер не инициализирован");
    case Refusal::None: break;
    }
    return QString();
}

bool VornRequestGate::admit(const VornServerState& state, VornHttpConnection* connection, QObject* owner)
{
    const Refusal refusal = check(state);
    if (refusal == Refusal::None)
        return true;
    // The client gets the bare status; the reason goes to the log alone.
    connection->respError(kRefusalStatus, QString());
    VLOG_FROM(owner, __FILE__, __FUNCTION__, text(refusal), kRefusalLogLevel);
    return false;
}
