#ifndef XVFBDISPLAY_H
#define XVFBDISPLAY_H

#include <QImage>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

// An X display of the test's own: Xvfb picks a free display number itself
// and keeps it for the test's life, so GUI tests run side by side. It may
// carry a window manager (openbox). Input goes in through XTEST (xdotool),
// pictures come out of the root window (ImageMagick's import).
class XvfbDisplay
{
public:
    explicit XvfbDisplay(bool windowManager = false);
    ~XvfbDisplay();

    bool isValid() const { return !m_name.isEmpty(); }
    // ":N"
    QString name() const { return m_name; }

    // xdotool with the arguments; its standard output, trimmed.
    QString xdotool(const QStringList& args, int* exitCode = nullptr) const;
    // Gives the window the pointer and the keyboard (a window manager may
    // hold the focus elsewhere), then presses the keys (none: focus only).
    void typeInto(qulonglong window, const QStringList& keys) const;
    // The first visible window whose title matches, waited for; 0 when none.
    qulonglong waitForWindow(const QString& title, int timeoutMs = 20000) const;
    // The visible windows of a program's class, waited for until there is one.
    QList<qulonglong> waitForClass(const QString& windowClass, int timeoutMs = 20000) const;
    // The visible windows of the class that are not among those known,
    // waited for until one comes (a popup that a key or click opens).
    QList<qulonglong> waitForNewWindows(const QString& windowClass, const QList<qulonglong>& known,
                                        int timeoutMs = 20000) const;
    // The first visible window of the class whose window type (an atom's
    // name, e.g. "_NET_WM_WINDOW_TYPE_POPUP_MENU") is the one asked for,
    // waited for; 0 when none came.
    qulonglong waitForWindowOfType(const QString& windowClass, const QString& type, int timeoutMs = 20000) const;
    QRect geometry(qulonglong window) const;
    // Whether the window is mapped and all its ancestors are (the X
    // server's map state IsViewable).
    bool isViewable(qulonglong window) const;
    // Waits until some client owns the selection (a tray host owns
    // "_NET_SYSTEM_TRAY_S0").
    bool waitForSelectionOwner(const QByteArray& selection, int timeoutMs = 20000) const;
    // xprop's lines for the window's properties of those names.
    QString properties(qulonglong window, const QStringList& names) const;
    QImage screenshot() const;
    QSize screenSize() const { return QSize(kWidth, kHeight); }

    static constexpr int kWidth = 800;
    static constexpr int kHeight = 600;

private:
    QList<qulonglong> visibleOfClass(const QString& windowClass) const;
    QString run(const QString& program, const QStringList& args, int* exitCode) const;

    QProcess m_server;
    QProcess m_windowManager;
    QString m_name;
};

#endif
