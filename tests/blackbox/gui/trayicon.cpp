#include "trayicon.h"

#include <QDeadlineTimer>
#include <QThread>

qulonglong TrayIcon::window(XvfbDisplay& display)
{
    QDeadlineTimer deadline(kWaitMs);
    do {
        const QString found = display.xdotool({QStringLiteral("search"), QStringLiteral("--class"), QStringLiteral("Gui")});
        for (const QString& line : found.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QSize size = display.geometry(line.toULongLong()).size();
            if (size.width() > 1 && size.width() <= kSide && size.height() <= kSide)
                return line.toULongLong();
        }
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    return 0;
}

void TrayIcon::runMenu(XvfbDisplay& display, qulonglong icon, const QStringList& keys)
{
    openMenu(display, icon);
    display.xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("200")} + keys);
}

qulonglong TrayIcon::openMenu(XvfbDisplay& display, qulonglong icon)
{
    constexpr int kTries = 5;
    constexpr int kMenuMs = 5000;
    const auto menuOnScreen = [&display](int waitMs) {
        return display.waitForWindowOfType(QStringLiteral("Gui"), QStringLiteral("_NET_WM_WINDOW_TYPE_POPUP_MENU"),
                                           waitMs);
    };
    // A menu that a key just closed may still be on screen: a click then
    // goes to it, and finding it would not say that a new one came.
    QDeadlineTimer closed(kMenuMs);
    while (menuOnScreen(0) && !closed.hasExpired())
        QThread::msleep(50);
    for (int i = 0; i < kTries; ++i) {
        const QPoint at = display.geometry(icon).center();
        display.xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
        display.xdotool({QStringLiteral("click"), QStringLiteral("3")});
        if (const qulonglong menu = menuOnScreen(kMenuMs))
            return menu;
    }
    return 0;
}
