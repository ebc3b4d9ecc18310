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
    const QPoint at = display.geometry(icon).center();
    display.xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
    display.xdotool({QStringLiteral("click"), QStringLiteral("3")});
    display.xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("200")} + keys);
}
