/*
 * Holds one request's data and answers lookups on it. The target is kept as text and becomes a URL
 * on demand, in two stages: parsed at the first url(), then given host, port and scheme once
 * setUrlHost has run. setTarget must come before setUrlHost, because it marks the host as unknown
 * again.
 */
#include "vornhttprequest.h"

#include "vornhttptarget.h"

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
    auth.clear();
    cookie.clear();
    cookies.clear();
    origin.clear();
    hasOrigin = false;
    bodyLength = 0;
    bodyType.clear();
    boundary.clear();
}

const QUrl& VornHttpRequest::url() const
{
    // The parser may ask for the URL before the headers are read, so parsing and completing have
    // separate flags: a later call adds the host to the URL already parsed.
    if (!m_urlParsed) {
        m_url.setUrl(m_target, QUrl::TolerantMode);
        m_urlParsed = true;
    }
    if (m_hostKnown && !m_urlComplete) {
        m_urlComplete = true;
        if (m_url.host().isEmpty()) {
            // Without a ':' indexOf gives -1, and left(-1) keeps the whole text. "localhost:8080"
            // gives "localhost"; the port comes from setUrlHost, not from the header.
            m_url.setHost(m_urlHost.left(m_urlHost.indexOf(QLatin1Char(':'))), QUrl::DecodedMode);
            m_url.setPort(m_urlPort);
            m_url.setScheme(m_https ? QStringLiteral("https") : QStringLiteral("http"));
        }
    }
    return m_url;
}

void VornHttpRequest::setTarget(const QString& target)
{
    m_target = target;
    m_plainTarget = VornHttpTarget::isPlainPath(target);
    // The target is parsed over the old URL when first asked.
    m_urlParsed = false;
    m_urlComplete = false;
    m_hostKnown = false;
}

void VornHttpRequest::setUrlHost(const QString& hostHeader, int port, bool https)
{
    m_urlHost = hostHeader;
    m_urlPort = port;
    m_https = https;
    m_hostKnown = true;
    m_urlComplete = false;
}

// A plain target is its own path: nothing in it is decoded or split off.
QString VornHttpRequest::urlPath() const
{
    return m_plainTarget ? m_target : url().path();
}

QString VornHttpRequest::headerValue(const QString& name) const
{
    return head.value(toTitleCase(name));
}

bool VornHttpRequest::hasHeader(const QString& name) const
{
    return head.contains(toTitleCase(name));
}

// The names the host itself asks for are in title case already, which the
// parts below would give back unchanged.
QString VornHttpRequest::toTitleCase(const QString& str)
{
    if (str.isEmpty() || VornHttpHead::isTitleCase(str))
        return str;
    const auto titled = [](const QString& part) {
        QString word = part.trimmed().toLower();
        if (!word.isEmpty())
            word[0] = word.at(0).toUpper();
        return word;
    };
    if (!str.contains(QLatin1Char('-')))
        return titled(str);
    // "content-TYPE" is split, titled and joined to "Content-Type". An empty part stays empty, so
    // its hyphen survives.
    QStringList parts = str.split(QLatin1Char('-'));
    for (QString& part : parts)
        part = titled(part);
    return parts.join(QLatin1Char('-'));
}

int VornHttpRequest::argIndex(const Args& args, const QString& key)
{
    // The first of several equal keys wins. The -1 of a miss can go straight into argValue, which
    // gives "" for it.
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
    // Only the first pair with this key decides: with a=1 and a=2, asking for the value 2 gives
    // false.
    for (const auto& arg : args) {
        if (arg.first == key)
            return arg.second == value;
    }
    return false;
}

QString VornHttpRequest::pathFrom(int num) const
{
    if (num < 0 || num >= pathElements.size())
        return QLatin1String("");
    // With the elements a, b and c, num 1 gives "/b/c".
    return QStringLiteral("/") + pathElements.mid(num).join(QLatin1Char('/'));
}
