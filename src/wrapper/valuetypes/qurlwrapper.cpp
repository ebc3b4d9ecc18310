/*
 * Lets scripts build, take apart and change a URL. Each accessor takes the URL from the
 * this-object, reads it when called without an argument, and otherwise changes its local copy and
 * hands it to toScriptValue. Host names are converted between the ACE and the Unicode form by a
 * few static helpers, so that scripts read ACE while fromScriptValue hands on Unicode. Path and
 * query setters share helpers that split a text at its question marks.
 */
#include "qurlwrapper.h"

#include <QHostAddress>
#include <QUrlQuery>

#include "vornvaluenesting.h"

namespace {

bool hasAceHost(const QUrl& url)
{
    return url.host(QUrl::FullyDecoded).startsWith(QLatin1String("xn--"));
}

QString fullyEncoded(const QUrl& url, QUrl::FormattingOptions extra = QUrl::None)
{
    return QString::fromUtf8(url.toEncoded(extra | QUrl::FullyEncoded));
}

bool isPlainObject(const QScriptValue& value)
{
    // isObject is also true for arrays, dates, functions and wrapped values, so each of these is
    // ruled out by name.
    return value.isObject() && !value.isArray() && !value.isDate() && !value.isRegExp() && !value.isVariant()
           && !value.isQObject() && !value.isQMetaObject() && !value.isFunction();
}

// The query from a text of "=" and "&" pairs; an empty text removes it.
void setQueryText(QUrl& url, const QString& text)
{
    if (text.isEmpty()) {
        // A null text removes the query together with its "?"; an empty but non-null one would
        // leave a lone "?" behind.
        url.setQuery(QString());
        return;
    }
    QUrlQuery query;
    query.setQueryDelimiters(QLatin1Char('='), QLatin1Char('&'));
    query.setQuery(text);
    url.setQuery(query);
}

// The first part is the path; further question marks count as "&": "/a?x=1?y=2" gives "x=1&y=2".
QString queryPart(const QStringList& parts)
{
    return parts.mid(1).join(QLatin1Char('&'));
}

QScriptValue url(QScriptContext* context, QScriptEngine* engine)
{
    QUrl value = QUrlWrapper::thisValue(context);
    if (context->argumentCount() == 0)
        return QUrlWrapper::toStringValue(value);
    const QScriptValue argument = context->argument(0);
    if (argument.isString()) {
        value = QUrl(argument.toString(), QUrl::TolerantMode);
        QUrlWrapper::setAceHost(value);
    } else if (QUrlWrapper::holds(argument)) {
        QUrlWrapper::read(argument, value);
        QUrlWrapper::setAceHost(value);
    }
    // Also reached with an argument that is neither text nor URL: the URL then keeps its parts and
    // gains at most the default port.
    QUrlWrapper::applyDefaultPort(value);
    return QUrlWrapper::toScriptValue(engine, value);
}

QScriptValue scheme(QScriptContext* context, QScriptEngine* engine)
{
    QUrl value = QUrlWrapper::thisValue(context);
    if (context->argumentCount() == 0)
        return value.scheme();
    if (context->argument(0).isString())
        value.setScheme(context->argument(0).toString());
    return QUrlWrapper::toScriptValue(engine, value);
}

QScriptValue host(QScriptContext* context, QScriptEngine* engine)
{
    QUrl value = QUrlWrapper::thisValue(context);
    if (context->argumentCount() == 0)
        return QUrlWrapper::aceOf(value.host(QUrl::FullyDecoded));
    const QScriptValue argument = context->argument(0);
    QUrl other;
    // A text is taken as a bare host name and has to be tested first: the reader accepts texts
    // too, but would parse "example.org" as a URL with a path and no host.
    if (argument.isString())
        value.setHost(QUrlWrapper::aceOf(argument.toString()), QUrl::DecodedMode);
    else if (QUrlWrapper::read(argument, other))
        value.setHost(QUrlWrapper::aceOf(other.host(QUrl::FullyDecoded)), QUrl::DecodedMode);
    return QUrlWrapper::toScriptValue(engine, value);
}

QScriptValue port(QScriptContext* context, QScriptEngine* engine)
{
    QUrl value = QUrlWrapper::thisValue(context);
    // -1 when the URL names no port.
    if (context->argumentCount() == 0)
        return value.port();
    // The number is taken modulo 65536, so 65616 sets port 80, and -1 sets 65535 and does not
    // remove the port.
    if (context->argument(0).isNumber())
        value.setPort(context->argument(0).toUInt16());
    return QUrlWrapper::toScriptValue(engine, value);
}

QScriptValue path(QScriptContext* context, QScriptEngine* engine)
{
    QUrl value = QUrlWrapper::thisValue(context);
    if (context->argumentCount() == 0)
        return value.path(QUrl::FullyDecoded);
    if (context->argument(0).isString()) {
        const QString text = context->argument(0).toString();
        // Without a question mark only the path changes and the query stays. DecodedMode takes a
        // percent sign literally, so "%20" in the text does not become a space.
        if (!text.contains(QLatin1Char('?'))) {
            value.setPath(text, QUrl::DecodedMode);
        } else {
            const QStringList parts = text.split(QLatin1Char('?'));
            // "?a=1" has an empty first part and sets the path to "/"; "/x?" has an empty second
            // part and so removes the query.
            value.setPath(parts.first().isEmpty() ? QStringLiteral("/") : parts.first(), QUrl::DecodedMode);
            setQueryText(value, queryPart(parts));
        }
    }
    return QUrlWrapper::toScriptValue(engine, value);
}

QScriptValue args(QScriptContext* context, QScriptEngine* engine)
{
    QUrl value = QUrlWrapper::thisValue(context);
    if (context->argumentCount() == 0) {
        // Read from the encoded text, so the escapes stay in; the result is empty without a
        // question mark.
        const QString text = fullyEncoded(value);
        const int mark = text.indexOf(QLatin1Char('?'));
        return mark < 0 ? QString() : text.mid(mark + 1);
    }
    QString text = context->argument(0).toString();
    if (text.contains(QLatin1Char('?'))) {
        const QStringList parts = text.split(QLatin1Char('?'));
        // "/p?a=1" sets path and query, while "?a=1" keeps the path, where the path accessor would
        // make it "/".
        if (!parts.first().isEmpty())
            value.setPath(parts.first(), QUrl::DecodedMode);
        text = queryPart(parts);
    }
    setQueryText(value, text);
    return QUrlWrapper::toScriptValue(engine, value);
}

QScriptValue hostIDNA(QScriptContext* context, QScriptEngine* engine)
{
    QUrl value = QUrlWrapper::thisValue(context);
    if (context->argumentCount() == 0)
        return QUrlWrapper::unicodeHostOf(value);
    // The text is set as given, without the aceOf step of the host accessor; reading gives the
    // Unicode form.
    if (context->argument(0).isString())
        value.setHost(context->argument(0).toString(), QUrl::DecodedMode);
    return QUrlWrapper::toScriptValue(engine, value);
}

QScriptValue isIp(QScriptContext* context, QScriptEngine*)
{
    QHostAddress address;
    // True when the host parses as an IPv4 or IPv6 address; setAddress looks no name up.
    return address.setAddress(QUrlWrapper::thisValue(context).host(QUrl::FullyDecoded));
}

QScriptValue toPercentEncoding(QScriptContext* context, QScriptEngine*)
{
    QUrl value = QUrlWrapper::thisValue(context);
    if (!hasAceHost(value))
        value.setHost(value.host(QUrl::FullyDecoded), QUrl::DecodedMode);
    return QString::fromLatin1(QUrl::toPercentEncoding(value.toString(QUrl::None)));
}

QScriptValue fromPercentEncoding(QScriptContext* context, QScriptEngine* engine)
{
    QUrl value = QUrlWrapper::thisValue(context);
    if (context->argumentCount() > 0) {
        // The decoded argument replaces the whole URL, and no default port is added here. Without
        // an argument the URL is stored back unchanged.
        const QByteArray encoded = context->argument(0).toString().toLocal8Bit();
        value = QUrl(QString::fromUtf8(QByteArray::fromPercentEncoding(encoded)), QUrl::TolerantMode);
    }
    return QUrlWrapper::toScriptValue(engine, value);
}

QScriptValue toString(QScriptContext* context, QScriptEngine*)
{
    QUrl value = QUrlWrapper::thisValue(context);
    return QStringLiteral("Url('%1')").arg(QUrlWrapper::toStringValue(value));
}

using M = VornValueMembers;
const M::Member kMembers[] = {
    {"url", M::Accessor, url},
    {"scheme", M::Accessor, scheme},
    {"host", M::Accessor, host},
    {"port", M::Accessor, port},
    {"path", M::Accessor, path},
    {"args", M::Accessor, args},
    {"hostIDNA", M::Method, hostIDNA},
    {"isIp", M::Method, isIp},
    {"toPercentEncoding", M::Method, toPercentEncoding},
    {"fromPercentEncoding", M::Method, fromPercentEncoding},
    {"toString", M::Hidden, toString},
    {"toVariant", M::Hidden, QUrlWrapper::toVariant},
};

} // namespace

QScriptValue QUrlWrapper::newInstance(QScriptContext* context, QScriptEngine* engine)
{
    QUrl value;
    // Only a text is parsed; without one, or with any other kind of argument, the new URL is
    // empty.
    if (context->argument(0).isString()) {
        value = QUrl(context->argument(0).toString(), QUrl::TolerantMode);
        applyDefaultPort(value);
    }
    return toScriptValueNew(engine, value);
}

void QUrlWrapper::fromScriptValue(const QScriptValue& value, QUrl& url)
{
    const QScriptValue data = value.data();
    // The data a script object carries takes precedence over the object itself.
    const QScriptValue source = data.isValid() ? data : value;
    if (isPlainObject(source)) {
        // What its variant map would give, without converting the whole
        // object (the global one, say) to a map first.
        const QScriptValue text = source.property(QStringLiteral("url"));
        url = QUrl(text.isUndefined() ? QString() : text.toString(), QUrl::TolerantMode);
    } else {
        const QVariant variant = VornValueNesting::shallowVariant(source);
        if (variant.userType() == m_type || variant.userType() == QMetaType::QUrl)
            url = variant.toUrl();
        else if (variant.userType() == QMetaType::QString)
            url = QUrl(variant.toString(), QUrl::TolerantMode);
    }
    // Callers get either a valid URL or an empty one, never a half-parsed text. A host that starts
    // with "xn--" is handed on in Unicode.
    if (!url.isValid())
        url = QUrl();
    else if (hasAceHost(url))
        url.setHost(unicodeHostOf(url), QUrl::DecodedMode);
}

QString QUrlWrapper::toStringValue(QUrl& url)
{
    // This may change the URL passed in, which is why the callers here give it a local copy.
    if (!hasAceHost(url))
        url.setHost(url.host(QUrl::FullyDecoded), QUrl::DecodedMode);
    const bool defaultPort = (url.port() == 80 && url.scheme() == QLatin1String("http"))
                             || (url.port() == 443 && url.scheme() == QLatin1String("https"));
    return fullyEncoded(url, defaultPort ? QUrl::RemovePort : QUrl::None);
}

void QUrlWrapper::attachMembers(QScriptEngine* engine, QScriptValue& object)
{
    VornValueMembers::attach(engine, object, kMembers);
}

// Setting a port would clear a parse error and keep the rest of a broken
// text as a URL: an invalid URL stays invalid, so it reads as empty.
void QUrlWrapper::applyDefaultPort(QUrl& url)
{
    // A port that was given is kept, and a scheme not listed below stays without one.
    if (!url.isValid() || url.port() != -1)
        return;
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("http"))
        url.setPort(80);
    else if (scheme == QLatin1String("https"))
        url.setPort(443);
    else if (scheme == QLatin1String("ftp"))
        url.setPort(21);
}

// The ACE bytes are Latin-1 up to a zero byte.
QString QUrlWrapper::aceOf(const QString& host)
{
    // toAce gives no bytes for a host it cannot convert, so the result is then empty.
    const QByteArray ace = QUrl::toAce(host);
    const int zero = ace.indexOf('\0');
    return QString::fromLatin1(zero < 0 ? ace : ace.left(zero));
}

void QUrlWrapper::setAceHost(QUrl& url)
{
    url.setHost(aceOf(url.host(QUrl::FullyDecoded)), QUrl::DecodedMode);
}

QString QUrlWrapper::unicodeHostOf(const QUrl& url)
{
    // Going through ACE first lets this accept a host in either form.
    return QUrl::fromAce(QUrl::toAce(url.host(QUrl::FullyDecoded)));
}
