#include "vornhttprequest.h"

void VornHttpRequest::clear()
{
    head.clear();
    requestLine.clear();
    method.clear();
    httpVersion = QLatin1String("");
    path.clear();
    pathInfo = QStringLiteral("/");
    file.clear();
    fileSuffix.clear();
    pathUrl.clear();
    pathElements.clear();
    queryArgs.clear();
    postArgs.clear();
    headers.clear();
    auth.clear();
    cookie.clear();
    cookies.clear();
    origin.clear();
    hasOrigin = false;
    bodyLength = 0;
    bodyType.clear();
    boundary.clear();
}

QString VornHttpRequest::headerValue(const QString& name) const
{
    return headers.value(toTitleCase(name), QString());
}

bool VornHttpRequest::hasHeader(const QString& name) const
{
    return headers.contains(toTitleCase(name));
}

QString VornHttpRequest::toTitleCase(const QString& str)
{
    if (str.isEmpty())
        return str;
    const auto titled = [](const QString& part) {
        QString word = part.trimmed().toLower();
        if (!word.isEmpty())
            word[0] = word.at(0).toUpper();
        return word;
    };
    if (!str.contains(QLatin1Char('-')))
        return titled(str);
    QStringList parts = str.split(QLatin1Char('-'));
    for (QString& part : parts)
        part = titled(part);
    return parts.join(QLatin1Char('-'));
}

int VornHttpRequest::argIndex(const Args& args, const QString& key)
{
    for (int i = 0; i < args.size(); ++i) {
        if (args.at(i).first.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString VornHttpRequest::argValue(const Args& args, int num)
{
    return num >= 0 && num < args.size() ? args.at(num).second : QLatin1String("");
}

QString VornHttpRequest::argKey(const Args& args, int num)
{
    return num >= 0 && num < args.size() ? args.at(num).first : QLatin1String("");
}

bool VornHttpRequest::argEquals(const Args& args, const QString& key, const QString& value)
{
    for (const auto& arg : args) {
        if (arg.first == key)
            return arg.second == value;
    }
    return false;
}
