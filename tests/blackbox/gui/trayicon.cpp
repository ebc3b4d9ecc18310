#include "trayicon.h"

#include <QDeadlineTimer>
#include <QImage>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>

namespace {

constexpr int kStepPx = 3;

void pointAt(XvfbDisplay& display, const QPoint& at)
{
    display.xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
}

// Whether the pointer is over another window of the program than the icon
// (a desktop's tray, which holds an embedded icon, is not one).
bool otherWindowUnderPointer(XvfbDisplay& display, qulonglong icon)
{
    const QString shell = display.xdotool({QStringLiteral("getmouselocation"), QStringLiteral("--shell")});
    const qulonglong over = QRegularExpression(QStringLiteral("WINDOW=(\\d+)")).match(shell).captured(1).toULongLong();
    return over != icon && display.properties(over, {QStringLiteral("WM_CLASS")}).contains(QLatin1String("Gui"));
}

bool near(QRgb pixel, QRgb other)
{
    return qAbs(qRed(pixel) - qRed(other)) < 24 && qAbs(qGreen(pixel) - qGreen(other)) < 24
        && qAbs(qBlue(pixel) - qBlue(other)) < 24;
}

// The pixel's colour once it is no longer the background's (the item under
// the pointer drawn highlighted), waited for; the background when it stayed.
QRgb highlightAt(XvfbDisplay& display, const QPoint& at, QRgb background)
{
    constexpr int kHighlightMs = 1500;
    QDeadlineTimer deadline(kHighlightMs);
    do {
        const QRgb now = display.screenshot().pixel(at);
        if (!near(now, background))
            return now;
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    return background;
}

// Every window of the program's class of icon size, shown or not.
QList<qulonglong> iconSized(XvfbDisplay& display)
{
    QList<qulonglong> windows;
    const QString found = display.xdotool({QStringLiteral("search"), QStringLiteral("--class"), QStringLiteral("Gui")});
    for (const QString& line : found.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QSize size = display.geometry(line.toULongLong()).size();
        if (size.width() > 1 && size.width() <= TrayIcon::kSide && size.height() <= TrayIcon::kSide)
            windows << line.toULongLong();
    }
    return windows;
}

} // namespace

qulonglong TrayIcon::window(XvfbDisplay& display)
{
    QDeadlineTimer deadline(kWaitMs);
    do {
        const QList<qulonglong> windows = iconSized(display);
        if (!windows.isEmpty())
            return windows.first();
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    return 0;
}

QList<qulonglong> TrayIcon::shown(XvfbDisplay& display)
{
    QList<qulonglong> windows = iconSized(display);
    windows.erase(std::remove_if(windows.begin(), windows.end(),
                                 [&display](qulonglong window) { return !display.isViewable(window); }),
                  windows.end());
    return windows;
}

bool TrayIcon::runMenu(XvfbDisplay& display, qulonglong icon, const QStringList& keys)
{
    if (openMenu(display, icon) == 0)
        return false;
    display.xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("200")} + keys);
    return true;
}

bool TrayIcon::clickItemFromBottom(XvfbDisplay& display, qulonglong menu, int index)
{
    const QRect frame = display.geometry(menu);
    // Near the right edge, where no text or icon is drawn.
    const int x = frame.right() - kStepPx;
    const QRgb background = display.screenshot().pixel(x, frame.bottom() - kStepPx);
    int passed = -1;
    for (int y = frame.bottom() - kStepPx; y > frame.top(); y -= kStepPx) {
        pointAt(display, QPoint(x, y));
        const QRgb highlight = highlightAt(display, QPoint(x, y), background);
        if (near(highlight, background))
            continue;
        if (++passed == index) {
            display.xdotool({QStringLiteral("click"), QStringLiteral("1")});
            return true;
        }
        const QImage shown = display.screenshot();
        while (y > frame.top() && near(shown.pixel(x, y), highlight))
            --y;
    }
    return false;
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
        pointAt(display, display.geometry(icon).center());
        if (otherWindowUnderPointer(display, icon))
            return 0;
        display.xdotool({QStringLiteral("click"), QStringLiteral("3")});
        if (const qulonglong menu = menuOnScreen(kMenuMs))
            return menu;
    }
    return 0;
}
