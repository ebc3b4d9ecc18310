#include "vornrequestgate.h"

#include "vornserverstate.h"

VornRequestGate::Refusal VornRequestGate::check(const VornServerState& state)
{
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
