#include "vornhttptarget.h"

#include "vornhttprequest.h"

namespace {

// Unreserved characters and those delimiters that a path keeps as they are.
bool isPlainPathChar(ushort c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '/': case '-': case '.': case '_': case '~': case '!': case '$': case '&': case '\'':
    case '(': case ')': case '*': case '+': case ',': case ';': case '=': case ':': case '@':
        return true;
    default:
        return false;
    }
}

}  // namespace

bool VornHttpTarget::isPlainPath(const QString& target)
{
    // "//" would begin an authority.
    if (!target.startsWith(QLatin1Char('/')) || target.startsWith(QLatin1String("//")))
        return false;
    for (const QChar c : target) {
        if (!isPlainPathChar(c.unicode()))
            return false;
    }
    return true;
}

// The same parts as a file-name object gives: the folder is "." without a
// slash and "/" for one at the start; the suffix follows the last dot.
void VornHttpTarget::splitPath(VornHttpRequest& r)
{
    const QString path = r.path.isEmpty() ? QStringLiteral("/") : r.path;
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    r.file = path.mid(slash + 1);
    const int dot = r.file.lastIndexOf(QLatin1Char('.'));
    r.fileSuffix = dot < 0 ? QString() : r.file.mid(dot + 1);
    r.pathInfo = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : path.left(slash);
    if (r.pathInfo.size() > 1)
        r.pathInfo += QLatin1Char('/');
    r.pathElements = r.pathInfo.split(QLatin1Char('/'));
    r.pathElements.removeFirst();
    if (!r.pathElements.isEmpty())
        r.pathElements.removeLast();
    if (!r.file.isEmpty())
        r.pathElements.append(r.file);
    r.pathUrl = r.pathInfo + r.file;
}
