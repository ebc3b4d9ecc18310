#include "vornhttpconnection.h"

#include <QScriptEngine>
#include <QSslSocket>

#include "vornblobcopy.h"
#include "vornhttpconnection_p.h"
#include "vornhttphandler.h"

using VornHttp::utf8UpToNul;

QString VornHttpConnection::headerValue(const QString& name) const
{
    return m_headers.value(toTitleCase(name), QString());
}

qulonglong VornHttpConnection::id() const
{
    return socketAlive() ? qulonglong(m_socket->socketDescriptor()) : 0;
}

bool VornHttpConnection::isEncrypted() const
{
    return socketAlive() && m_socket->isEncrypted();
}

QString VornHttpConnection::pathFirst() const
{
    return m_pathElements.value(0);
}

QString VornHttpConnection::pathLast() const
{
    return m_pathElements.isEmpty() ? QString() : m_pathElements.last();
}

QString VornHttpConnection::pathToUp() const
{
    if (m_pathElements.isEmpty())
        return QString();
    return QStringLiteral("/") + m_pathElements.mid(0, m_pathElements.size() - 1).join(QLatin1Char('/'));
}

QString VornHttpConnection::localAddress() const
{
    return socketAlive() ? VornHttp::ipv4Text(m_socket->localAddress()) : QStringLiteral("127.0.0.1");
}

QString VornHttpConnection::peerAddress() const
{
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
    return m_url.host(QUrl::FullyDecoded);
}

QVariant VornHttpConnection::isOrigin() const
{
    return m_hasOrigin ? QVariant(m_origin) : QVariant(false);
}

QString VornHttpConnection::pathByNum(int num) const
{
    return num >= 0 && num < m_pathElements.size() ? m_pathElements.at(num) : QString();
}

QString VornHttpConnection::pathFromNum(int num) const
{
    if (num < 0 || num >= m_pathElements.size())
        return QLatin1String("");
    return QStringLiteral("/") + m_pathElements.mid(num).join(QLatin1Char('/'));
}

bool VornHttpConnection::headerExist(const QString& key) const
{
    return m_headers.contains(toTitleCase(key));
}

QString VornHttpConnection::headerByKey(const QString& key) const
{
    return headerValue(key);
}

QString VornHttpConnection::headerKeyByNum(int num) const
{
    return num >= 0 && num < m_headers.size() ? m_headers.keys().at(num) : QLatin1String("");
}

QString VornHttpConnection::headerByNum(int num) const
{
    return num >= 0 && num < m_headers.size() ? m_headers.values().at(num) : QLatin1String("");
}

int VornHttpConnection::argIndex(const Args& args, const QString& key)
{
    for (int i = 0; i < args.size(); ++i) {
        if (args.at(i).first.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString VornHttpConnection::argValue(const Args& args, int num)
{
    return num >= 0 && num < args.size() ? args.at(num).second : QLatin1String("");
}

QString VornHttpConnection::argKey(const Args& args, int num)
{
    return num >= 0 && num < args.size() ? args.at(num).first : QLatin1String("");
}

bool VornHttpConnection::argExist(const QString& key) const
{
    return argIndex(m_queryArgs, key) >= 0;
}

bool VornHttpConnection::argExistPost(const QString& key) const
{
    return argIndex(m_postArgs, key) >= 0;
}

// Unlike the lookups above, the key is compared case-sensitively.
bool VornHttpConnection::argEquals(const Args& args, const QString& key, const QString& value)
{
    for (const auto& arg : args) {
        if (arg.first == key)
            return arg.second == value;
    }
    return false;
}

bool VornHttpConnection::argEqual(const QString& key, const QString& value) const
{
    return argEquals(m_queryArgs, key, value);
}

bool VornHttpConnection::argEqualPost(const QString& key, const QString& value) const
{
    return argEquals(m_postArgs, key, value);
}

QByteArray VornHttpConnection::argByKeyByteArr(const QString& key) const
{
    const int i = argIndex(m_queryArgs, key);
    return i >= 0 ? m_queryArgs.at(i).second.toLocal8Bit() : argByKeyByteArrPost(key);
}

QByteArray VornHttpConnection::argByKeyByteArrPost(const QString& key) const
{
    const int i = argIndex(m_postArgs, key);
    return i >= 0 ? m_postArgs.at(i).second.toLocal8Bit() : QByteArray();
}

QString VornHttpConnection::argByKey(const QString& key) const
{
    const int i = argIndex(m_queryArgs, key);
    return i >= 0 ? m_queryArgs.at(i).second : argByKeyPost(key);
}

QString VornHttpConnection::argByKeyPost(const QString& key) const
{
    return argValue(m_postArgs, argIndex(m_postArgs, key));
}

QString VornHttpConnection::argKeyByNum(int num) const
{
    return num >= 0 && num < m_queryArgs.size() ? m_queryArgs.at(num).first : argKeyByNumPost(num);
}

QString VornHttpConnection::argKeyByNumPost(int num) const
{
    return argKey(m_postArgs, num);
}

QString VornHttpConnection::argByNum(int num) const
{
    return num >= 0 && num < m_queryArgs.size() ? m_queryArgs.at(num).second : argByNumPost(num);
}

QString VornHttpConnection::argByNumPost(int num) const
{
    return argValue(m_postArgs, num);
}

QString VornHttpConnection::argFirst() const
{
    return m_queryArgs.isEmpty() ? argFirstPost() : m_queryArgs.first().second;
}

QString VornHttpConnection::argFirstPost() const
{
    return argValue(m_postArgs, 0);
}

QString VornHttpConnection::argLast() const
{
    return m_queryArgs.isEmpty() ? argLastPost() : m_queryArgs.last().second;
}

QString VornHttpConnection::argLastPost() const
{
    return argValue(m_postArgs, m_postArgs.size() - 1);
}

QString VornHttpConnection::argKeyFirst() const
{
    return m_queryArgs.isEmpty() ? argKeyFirstPost() : m_queryArgs.first().first;
}

QString VornHttpConnection::argKeyFirstPost() const
{
    return argKey(m_postArgs, 0);
}

QString VornHttpConnection::argKeyLast() const
{
    return m_queryArgs.isEmpty() ? argKeyLastPost() : m_queryArgs.last().first;
}

QString VornHttpConnection::argKeyLastPost() const
{
    return argKey(m_postArgs, m_postArgs.size() - 1);
}

QString VornHttpConnection::httpArgsQueryString() const
{
    QStringList items;
    for (const auto& arg : m_queryArgs)
        items.append(arg.first + QLatin1Char('=') + arg.second);
    return items.join(QLatin1Char('&'));
}

QByteArray VornHttpConnection::readBodyFile()
{
    if (!m_bodyFile.isOpen() || !m_bodyFile.seek(0))
        return QByteArray();
    return m_bodyFile.readAll();
}

QByteArray VornHttpConnection::readFragment(int num)
{
    const Fragment& fragment = m_fragments.at(num);
    m_bodyFile.seek(fragment.dataOffset);
    return m_bodyFile.read(qMax<qint64>(0, fragment.dataLength));
}

QScriptValue VornHttpConnection::jsonOrText(const QString& text)
{
    VornHttpHandler* answering = handler();
    return answering ? answering->httpJsonParse(text) : QScriptValue(text);
}

qlonglong VornHttpConnection::postBodyToObj(QObject* object)
{
    if (!m_bodyFile.isOpen())
        return 0;
    QByteArray body = readBodyFile();
    return VornBlobCopy(&body).copyToObj(object);
}

QString VornHttpConnection::postFragName(int num) const
{
    return num >= 0 && num < m_fragments.size() ? m_fragments.at(num).name : QLatin1String("");
}

QString VornHttpConnection::postFragFileName(int num) const
{
    return num >= 0 && num < m_fragments.size() ? m_fragments.at(num).fileName : QLatin1String("");
}

QString VornHttpConnection::postFragContentType(int num) const
{
    return num >= 0 && num < m_fragments.size() ? m_fragments.at(num).contentType : QLatin1String("");
}

qlonglong VornHttpConnection::postFragSize(int num) const
{
    return num >= 0 && num < m_fragments.size() ? m_bodyFile.size() : 0;
}

QString VornHttpConnection::postFragBodyStr(int num)
{
    return num >= 0 && num < m_fragments.size() ? utf8UpToNul(readFragment(num)) : QLatin1String("");
}

QScriptValue VornHttpConnection::postFragBodyObj(int num)
{
    if (num < 0 || num >= m_fragments.size())
        return QScriptValue();
    return jsonOrText(utf8UpToNul(readFragment(num)));
}

QScriptValue VornHttpConnection::postFragBodyByteArr(int num)
{
    if (num < 0 || num >= m_fragments.size())
        return QScriptValue();
    const QByteArray bytes = readFragment(num);
    VornHttpHandler* answering = handler();
    if (!answering)
        return QScriptValue(utf8UpToNul(bytes));
    QScriptEngine* engine = answering->httpEngine();
    QScriptValue ctor = engine ? engine->globalObject().property(QStringLiteral("ByteArray")) : QScriptValue();
    if (!ctor.isFunction())
        return QScriptValue();
    return ctor.construct(QScriptValueList() << engine->newVariant(QVariant(bytes)));
}

QVariant VornHttpConnection::postFragBodyArr(int num)
{
    if (num < 0 || num >= m_fragments.size())
        return QVariant(QString(QLatin1String("")));
    QByteArray bytes = readFragment(num);
    return VornBlobCopy(&bytes).copyOutArr();
}

qlonglong VornHttpConnection::postFragBodyObj(int num, QObject* object)
{
    if (num < 0 || num >= m_fragments.size())
        return 0;
    QByteArray bytes = readFragment(num);
    return VornBlobCopy(&bytes).copyToObj(object);
}

QString VornHttpConnection::postBodyStr()
{
    return m_bodyFile.isOpen() ? utf8UpToNul(readBodyFile()) : QLatin1String("");
}

QScriptValue VornHttpConnection::postBodyObj()
{
    return m_bodyFile.isOpen() ? jsonOrText(utf8UpToNul(readBodyFile())) : QScriptValue();
}

QByteArray VornHttpConnection::postBodyByteArr()
{
    return m_bodyFile.isOpen() ? readBodyFile() : QByteArray();
}

QVariant VornHttpConnection::postBodyArr()
{
    if (!m_bodyFile.isOpen())
        return QVariantList();
    QByteArray body = readBodyFile();
    return VornBlobCopy(&body).copyOutArr();
}
