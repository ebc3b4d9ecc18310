// The post's edition hooks in the service build, which has no debugger
// window: asking for one is logged as needing the desktop edition.

#include "vornpost.h"

#include "vornlog.h"

void VornPost::debuger(bool on)
{
    if (on)
        VLOG(tr("отладка доступна только в %1Gui").arg(QStringLiteral("Vorn")), 0);
}

void VornPost::detachDebugger()
{
}
