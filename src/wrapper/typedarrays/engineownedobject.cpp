/*
 * Swallows deferred-delete events and passes all others on to QObject.
 */
#include "engineownedobject.h"

#include <QEvent>

bool EngineOwnedObject::event(QEvent* event)
{
    if (event->type() == QEvent::DeferredDelete)
        return true;
    return QObject::event(event);
}
