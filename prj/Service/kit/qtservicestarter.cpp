/*
 * Lets a slot call reach start() of the service that owns m_service.
 */
#include "qtservicestarter.h"

#include "qtservicebase.h"
#include "qtservicebaseprivate.h"

QtServiceStarter::QtServiceStarter(QtServiceBasePrivate* service)
    : m_service(service)
{
}

void QtServiceStarter::slotStart()
{
    m_service->owner->start();
}
