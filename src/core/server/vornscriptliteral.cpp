/*
 * Escapes a text one UTF-16 unit at a time for use between single quotes in a script.
 */
#include "vornscriptliteral.h"

QString VornScriptLiteral::quoted(const QString& text)
{
    QString quoted;
    quoted.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\': quoted += QLatin1String("\\\\"); break;
        case '\'': quoted += QLatin1String("\\'"); break;
        case '\n': quoted += QLatin1String("\\n"); break;
        case '\r': quoted += QLatin1String("\\r"); break;
        // Before ES2019 these two separators count as line ends, which a string literal may not
        // contain.
        case 0x2028: quoted += QLatin1String("\\u2028"); break;
        case 0x2029: quoted += QLatin1String("\\u2029"); break;
        default: quoted += c;
        }
    }
    return quoted;
}
