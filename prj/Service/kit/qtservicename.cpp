/*
 * Decides character by character whether a service name may be used in paths and systemctl
 * arguments, and derives a plain identifier from a name.
 */
#include "qtservicename.h"

namespace {

bool isAsciiLetterOrDigit(QChar c)
{
    // Code ranges are compared because QChar::isLetter() would also accept letters of other
    // scripts.
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
}

} // namespace

bool QtServiceName::isSafe(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('-')))
        return false;
    for (const QChar c : name) {
        if (!isAsciiLetterOrDigit(c) && c != QLatin1Char('.') && c != QLatin1Char('_') && c != QLatin1Char('-'))
            return false;
    }
    return true;
}

QByteArray QtServiceName::refusal(const QString& name)
{
    return "The service name '" + name.toLocal8Bit()
        + "' is not allowed: use letters, digits, '.', '_' and '-', not '-' first\n";
}

QByteArray QtServiceName::reduced(const QString& name)
{
    QByteArray text;
    // "My-App.2" becomes "myapp2"; a name without ASCII letters or digits becomes empty.
    for (const char c : name.toLower().toLatin1()) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            text.append(c);
    }
    return text;
}
