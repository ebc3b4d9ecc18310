/*
 * Hands URLs to the openUrl hook, if one is set; a kept URL is forgotten even when opening it
 * fails.
 */
#include "vornurlopener.h"

#include "vorndesktophooks.h"

bool VornUrlOpener::openNow(const QVariant& url)
{
    const VornDesktopHooks& desktop = VornDesktopHooks::installed();
    return desktop.openUrl ? desktop.openUrl(url) : false;
}

void VornUrlOpener::openKept()
{
    if (m_kept.isValid())
        openNow(m_kept);
    m_kept = QVariant();
}
