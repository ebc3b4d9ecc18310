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
// slash and "/" for one at the start; the suffix follows the last dot. The
// elements are the folders after the first slash, then the file.
void VornHttpTarget::splitPath(VornHttpRequest& r)
{
    const QString path = r.path.isEmpty() ? QStringLiteral("/") : r.path;
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    r.file = path.mid(slash + 1);
    const int dot = r.file.lastIndexOf(QLatin1Char('.'));
    r.fileSuffix = dot < 0 ? QString() : r.file.mid(dot + 1);
    r.pathInfo = slash < 0 ? QStringLiteral(".") : path.left(slash + 1);
    r.pathUrl = slash < 0 ? r.pathInfo + r.file : path;
    r.pathElements.clear();
    for (int from = path.indexOf(QLatin1Char('/')); from >= 0 && from < slash;) {
        const int next = path.indexOf(QLatin1Char('/'), from + 1);
        r.pathElements.append(path.mid(from + 1, next - from - 1));
        from = next;
    }
    if (!r.file.isEmpty())
        r.pathElements.append(r.file);
}
