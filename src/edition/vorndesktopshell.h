#ifndef VORNDESKTOPSHELL_H
#define VORNDESKTOPSHELL_H

#include <QString>

// What the desktop edition layer asks of the main window. The program's main
// window implements it and names itself the one instance for its life; while
// none is set the layer's tray and message calls do nothing.
class VornDesktopShell
{
public:
    virtual ~VornDesktopShell();

    static VornDesktopShell* instance();
    static void setInstance(VornDesktopShell* shell);

    virtual void trayToolTipe(const QString& msg) = 0;
    virtual void trayIco(const QString& file) = 0;
    virtual void deleteTray() = 0;
    virtual void trayMessage(int icon, const QString& msg, const QString& title, int msecs) = 0;
    virtual void dialogMessage(const QString& msg, const QString& title) = 0;
    // The message windows closed and the posts found busy; 0 when none.
    virtual int closeAllMessages() = 0;
};

#endif
