/*
 * Lets the first request collect, later ones after the spacing.
 */
#include "vorngarbagepacer.h"

bool VornGarbagePacer::dueAfterRequest(qint64 nowMs) const
{
    return !m_any || nowMs - m_lastMs >= kRequestSpacingMs;
}
