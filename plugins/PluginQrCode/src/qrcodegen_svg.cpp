/*
 * Writes a QR code as SVG text by walking its modules row by row and adding one small square to a
 * single path for each dark one. The border only shifts coordinates and widens the viewBox.
 */
#include "qrcodegen_svg.h"

#include <qrcodegen.h>

QString qrcodegen_toSvgString(const uint8_t qrcode[], int border)
{
    if (border < 0)
        return QString();
    const int size = qrcodegen_getSize(qrcode);
    // 64 bits: any int border fits, and the border's cells are all light,
    // so only the code's own modules are visited, whatever the border.
    const qint64 offset = border;
    // A 21-module code with border 3 gives 27; with border 2000000000 it gives 4000000021, which
    // no longer fits in an int.
    const qint64 side = size + 2 * offset;
    QString svg;
    svg += QLatin1String("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
                         "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n");
    svg += QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" viewBox=\"0 0 %1 %2\" stroke=\"none\">\n")
               .arg(side)
               .arg(side);
    svg += QLatin1String("\t<rect width=\"100%\" height=\"100%\" fill=\"#FFFFFF\"/>\n\t<path d=\"");
    bool first = true;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            if (!qrcodegen_getModule(qrcode, x, y))
                continue;
            if (!first)
                svg += QLatin1Char(' ');
            first = false;
            // With offset 3 the top-left module becomes "M3,3h1v1h-1z": right, down, left, and
            // closed back to the start.
            svg += QLatin1Char('M') + QString::number(x + offset) + QLatin1Char(',') + QString::number(y + offset)
                + QLatin1String("h1v1h-1z");
        }
    }
    svg += QLatin1String("\" fill=\"#000000\"/>\n</svg>");
    return svg;
}
