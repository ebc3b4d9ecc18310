/*
 * Gives read access to the current request and to the socket's addresses, without changing either.
 * Request data comes from `request()`, so an answer depends on which request the parser has filled
 * in by then. Socket getters check `socketAlive()` first and return a fixed substitute once the
 * socket is gone. Most argument getters look in the query first and then pass the same key or
 * number to their `Post` twin, which reads the body arguments alone.
 */
#include "vornhttpconnection.h"

#include <QSslSocket>

#include "vornhttpconnection_p.h"

using Args = VornHttpRequest::Args;

QString VornHttpConnection::headerValue(const QString& name) const
{
    return request().headerValue(name);
}

QString VornHttpConnection::toTitleCase(const QString& str)
{
    return VornHttpRequest::toTitleCase(str);
}

qulonglong VornHttpConnection::id() const
{
    // The descriptor is unique only among open sockets: the system may give the same number to a
    // later connection.
    return socketAlive() ? qulonglong(m_socket->socketDescriptor()) : 0;
}

bool VornHttpConnection::isEncrypted() const
{
    QSslSocket* ssl = tlsSocket();
    // A TLS socket still in its handshake counts as not encrypted.
    return ssl && ssl->isEncrypted();
}

QString VornHttpConnection::pathFirst() const
{
    return request().pathElements.value(0);
}

QString VornHttpConnection::pathLast() const
{
    const QStringList& elements = request().pathElements;
    return elements.isEmpty() ? QString() : elements.last();
}

QString VornHttpConnection::pathToUp() const
{
    const QStringList& elements = request().pathElements;
    if (elements.isEmpty())
        return QString();
    // Elements a, b, c give "/a/b"; a single element gives "/", while a path with no elements gave
    // a null string above.
    return QStringLiteral("/") + elements.mid(0, elements.size() - 1).join(QLatin1Char('/'));
}

QString VornHttpConnection::localAddress() const
{
    return socketAlive() ? VornHttp::ipv4Text(m_socket->localAddress()) : QStringLiteral("127.0.0.1");
}

QString VornHttpConnection::peerAddress() const
{
    // slotBytesWritten logs this address even after the socket is gone, so the substitute must
    // stay usable there.
    return socketAlive() ? VornHttp::ipv4Text(m_socket->peerAddress()) : QStringLiteral("0.0.0.0-");
}

int VornHttpConnection::peerPort() const
{
    return socketAlive() ? m_socket->peerPort() : 0;
}

QString VornHttpConnection::peerName() const
{
    return socketAlive() ? m_socket->peerName() : QString();
}

QString VornHttpConnection::host() const
{
    return request().url().host(QUrl::FullyDecoded);
}

QVariant VornHttpConnection::isOrigin() const
{
    // The variant's type carries the answer: a string when the request has an origin, even an
    // empty one, and the boolean false when it has none.
    return request().hasOrigin ? QVariant(request().origin) : QVariant(false);
}

QString VornHttpConnection::pathByNum(int num) const
{
    const QStringList& elements = request().pathElements;
    // Out of range gives a null string, which lets answerDevToolsProbe compare elements 0 and 1
    // without checking the path's length.
    return num >= 0 && num < elements.size() ? elements.at(num) : QString();
}

QString VornHttpConnection::pathFromNum(int num) const
{
    const QStringList& elements = request().pathElements;
    if (num < 0 || num >= elements.size())
        return QLatin1String("");
    // With elements a, b, c the number 1 gives "/b/c", and 0 gives the whole path.
    return QStringLiteral("/") + elements.mid(num).join(QLatin1Char('/'));
}

bool VornHttpConnection::headerExist(const QString& key) const
{
    return request().hasHeader(key);
}

QString VornHttpConnection::headerByKey(const QString& key) const
{
    return headerValue(key);
}

QString VornHttpConnection::headerKeyByNum(int num) const
{
    const QMap<QString, QString>& headers = request().headers;
    // QMap sorts by key, so the numbers follow the order of the names, not the order of arrival.
    // headerByNum counts the same way, so one number yields a matching name and value.
    return num >= 0 && num < headers.size() ? headers.keys().at(num) : QLatin1String("");
}

QString VornHttpConnection::headerByNum(int num) const
{
    const QMap<QString, QString>& headers = request().headers;
    return num >= 0 && num < headers.size() ? headers.values().at(num) : QLatin1String("");
}

bool VornHttpConnection::argExist(const QString& key) const
{
    // Looks at the query alone, unlike argByKey: a key sent only in the body is reported absent
    // here although argByKey finds its value.
    return VornHttpRequest::argIndex(request().queryArgs, key) >= 0;
}

bool VornHttpConnection::argExistPost(const QString& key) const
{
    return VornHttpRequest::argIndex(request().postArgs, key) >= 0;
}

bool VornHttpConnection::argEqual(const QString& key, const QString& value) const
{
    return VornHttpRequest::argEquals(request().queryArgs, key, value);
}

bool VornHttpConnection::argEqualPost(const QString& key, const QString& value) const
{
    return VornHttpRequest::argEquals(request().postArgs, key, value);
}

// The query arguments come first; a key or number they lack falls back to
// the arguments of the body.
QByteArray VornHttpConnection::argByKeyByteArr(const QString& key) const
{
    const Args& args = request().queryArgs;
    const int i = VornHttpRequest::argIndex(args, key);
    // The value is held as text, so these bytes are its encoding in the system locale and may
    // differ from what the client sent.
    return i >= 0 ? args.at(i).second.toLocal8Bit() : argByKeyByteArrPost(key);
}

QByteArray VornHttpConnection::argByKeyByteArrPost(const QString& key) const
{
    const Args& args = request().postArgs;
    const int i = VornHttpRequest::argIndex(args, key);
    return i >= 0 ? args.at(i).second.toLocal8Bit() : QByteArray();
}

QString VornHttpConnection::argByKey(const QString& key) const
{
    const Args& args = request().queryArgs;
    const int i = VornHttpRequest::argIndex(args, key);
    return i >= 0 ? args.at(i).second : argByKeyPost(key);
}

QString VornHttpConnection::argByKeyPost(const QString& key) const
{
    const Args& args = request().postArgs;
    // A missing key hands argValue a negative index, so argValue must go on accepting one.
    return VornHttpRequest::argValue(args, VornHttpRequest::argIndex(args, key));
}

QString VornHttpConnection::argKeyByNum(int num) const
{
    const Args& args = request().queryArgs;
    return num >= 0 && num < args.size() ? args.at(num).first : argKeyByNumPost(num);
}

QString VornHttpConnection::argKeyByNumPost(int num) const
{
    return VornHttpRequest::argKey(request().postArgs, num);
}

QString VornHttpConnection::argByNum(int num) const
{
    const Args& args = request().queryArgs;
    // The number is not shifted on the fallback: with two query arguments, 2 asks for the third
    // body argument, not the first.
    return num >= 0 && num < args.size() ? args.at(num).second : argByNumPost(num);
}

QString VornHttpConnection::argByNumPost(int num) const
{
    return VornHttpRequest::argValue(request().postArgs, num);
}

QString VornHttpConnection::argFirst() const
{
    const Args& args = request().queryArgs;
    return args.isEmpty() ? argFirstPost() : args.first().second;
}

QString VornHttpConnection::argFirstPost() const
{
    return VornHttpRequest::argValue(request().postArgs, 0);
}

QString VornHttpConnection::argLast() const
{
    const Args& args = request().queryArgs;
    // The body counts only when the query is empty, so this is not the last of both lists
    // together.
    return args.isEmpty() ? argLastPost() : args.last().second;
}

QString VornHttpConnection::argLastPost() const
{
    const Args& args = request().postArgs;
    // An empty list asks for index -1 and relies on argValue to take it.
    return VornHttpRequest::argValue(args, args.size() - 1);
}

QString VornHttpConnection::argKeyFirst() const
{
    const Args& args = request().queryArgs;
    return args.isEmpty() ? argKeyFirstPost() : args.first().first;
}

QString VornHttpConnection::argKeyFirstPost() const
{
    return VornHttpRequest::argKey(request().postArgs, 0);
}

QString VornHttpConnection::argKeyLast() const
{
    const Args& args = request().queryArgs;
    return args.isEmpty() ? argKeyLastPost() : args.last().first;
}

QString VornHttpConnection::argKeyLastPost() const
{
    const Args& args = request().postArgs;
    return VornHttpRequest::argKey(args, args.size() - 1);
}

QString VornHttpConnection::httpArgsQueryString() const
{
    QStringList items;
    // Pairs are joined in request order without escaping: key a with value x&y gives "a=x&y",
    // which no longer splits back into one pair.
    for (const auto& arg : request().queryArgs)
        items.append(arg.first + QLatin1Char('=') + arg.second);
    return items.join(QLatin1Char('&'));
}
