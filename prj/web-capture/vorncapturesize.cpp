/*
 * Turns a size text into two numbers; success is told by the valid flag alone.
 */
#include "vorncapturesize.h"

#include <QStringList>

VornCaptureSize VornCaptureSize::parse(const QString& text)
{
    VornCaptureSize size;
    // Index 0 is refused too, so "x600" returns the defaults.
    if (text.indexOf(QLatin1Char('x')) <= 0)
        return size;
    const QStringList parts = text.split(QLatin1Char('x'));
    bool widthOk = false;
    bool heightOk = false;
    size.width = parts.at(0).toInt(&widthOk, 10);
    size.height = parts.value(1).toInt(&heightOk, 10);
    size.valid = widthOk && heightOk && size.width > 0 && size.height > 0;
    return size;
}
