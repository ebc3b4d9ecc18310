#ifndef TRAYICON_H
#define TRAYICON_H

#include <QStringList>

#include "xvfbdisplay.h"

// The program's tray icon on a display: the emulation window, or the icon a
// desktop's tray holds, and the tray menu it opens.
class TrayIcon
{
public:
    TrayIcon() = delete;

    // The program's window of icon size (the windows' class is the
    // application's name), waited for; 0 when none came. xdotool's
    // visibility test leaves out such an unmanaged window, so the search
    // takes every window of the class.
    static qulonglong window(XvfbDisplay& display);
    // The program's windows of icon size that are on screen now, of every
    // instance on the display; an icon window made but not shown is not
    // among them.
    static QList<qulonglong> shown(XvfbDisplay& display);
    // Opens the tray menu with a right click on the icon and walks it by
    // keys (the menu holds the keyboard while it is open); false when no
    // menu came.
    static bool runMenu(XvfbDisplay& display, qulonglong icon, const QStringList& keys);
    // The menu's window, after a right click on the icon's centre, again
    // only while no menu has come (under load the tray may pass on a click
    // before its icon took the pointer); 0 when none came, or when another
    // window covers the icon (its own menu would be taken for the tray's).
    static qulonglong openMenu(XvfbDisplay& display, qulonglong icon);
    // Clicks the menu's item that is the index-th from the bottom (0: the
    // last), found by the highlight under the pointer, so separators are
    // passed over; false when there is no such item.
    static bool clickItemFromBottom(XvfbDisplay& display, qulonglong menu, int index);

    static constexpr int kSide = 32;
    static constexpr int kWaitMs = 30000;
};

#endif
