/*
 * Turns texts and numbers into pieces of script source. Both string methods go through escaped(),
 * whose flag decides which quote gets a backslash; the caller adds the surrounding quotes itself.
 */
#include "vornscripttext.h"

#include <QLocale>

namespace {

constexpr ushort kLineSeparator = 0x2028;
constexpr ushort kParagraphSeparator = 0x2029;
constexpr ushort kFirstPrintable = 0x20;

QString escaped(const QString& text, bool json)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            // Left single, a backslash at the end of the text would escape the closing quote of
            // the literal.
            out += QLatin1String("\\\\");
            break;
        case '\'':
            out += json ? QStringLiteral("'") : QStringLiteral("\\'");
            break;
        case '"':
            out += json ? QStringLiteral("\\\"") : QStringLiteral("\"");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case kLineSeparator:
        case kParagraphSeparator:
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            break;
        default:
            if (json && c.unicode() < kFirstPrintable)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out;
}

} // namespace

QString VornScriptText::singleQuotedContent(const QString& text)
{
    return escaped(text, false);
}

QString VornScriptText::jsonStringContent(const QString& text)
{
    return escaped(text, true);
}

QString VornScriptText::exactNumber(double value)
{
    // The default of six digits would turn 0.1234567 into 0.123457.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}
