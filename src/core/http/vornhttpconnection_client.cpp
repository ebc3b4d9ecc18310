/*
 * Tells scripts and CGI programs who the client is, from the request's headers and the socket. The
 * browser and locality answers are worked out on first use and kept in members, where a negative
 * value means not yet known and 0 means no. detectChromium() settles three of them in one pass.
 * cgiEnvironment() joins these facts with the request's fields and ends with the list of
 * httpValsQueryStringList(), which also stores the Basic credentials it decodes.
 */
#include "vornhttpconnection.h"

#include <QNetworkInterface>
#include <QRegularExpression>
#include <QSslCipher>
#include <QSslSocket>

#include "vornhttpconnection_p.h"
#include "vornhttphandler.h"
#include "vorntext.h"
#include "vornversion.h"

namespace {

// The number behind a marker: the first "."-separated part of what follows it.
int numberBehind(const QString& text, const QString& marker)
{
    // For "trident/7.0; rv:11.0" and the marker "trident/" the steps give "7.0; rv:11.0", then
    // "7", then 7. A missing marker or a part that is no number gives 0, since value() and toInt()
    // fall back quietly.
    return text.split(marker).value(1).trimmed().split(QLatin1Char('.')).value(0).trimmed().toInt();
}

QString textBehind(const QString& text, const QString& marker)
{
    return text.split(marker).value(1).trimmed();
}

// Trident 4 belongs to Internet Explorer 8 and each later engine to the next browser, up to 7 for
// 11.
const int s_tridentBase = 4;
const int s_ieOfTridentBase = 8;
const int s_lastTrident = 7;

}  // namespace

QString VornHttpConnection::userAgent() const
{
    // Lowered once here, so the markers the callers search for must be written in lower case.
    return headerValue(QStringLiteral("User-Agent")).toLower();
}

int VornHttpConnection::isIE()
{
    if (m_isIE >= 0)
        return m_isIE;
    const QString agent = userAgent();
    // Trident is tested before "msie" because Internet Explorer in compatibility view names an
    // older version there. Trident 7 gives 7 - 4 + 8 = 11, and an engine outside 4 to 7 gives 0.
    if (agent.contains(QLatin1String("trident/"))) {
        const int trident = numberBehind(agent, QStringLiteral("trident/"));
        m_isIE = trident >= s_tridentBase && trident <= s_lastTrident ? trident - s_tridentBase + s_ieOfTridentBase : 0;
    } else if (agent.contains(QLatin1String("msie"))) {
        m_isIE = numberBehind(agent, QStringLiteral("msie"));
    } else if (agent.contains(QLatin1String("firefox"))) {
        // Firefox sends "; rv:" too, so it must be ruled out before that marker is taken for
        // Internet Explorer 11.
        m_isIE = 0;
    } else if (agent.contains(QLatin1String("; rv:"))) {
        m_isIE = numberBehind(agent, QStringLiteral("; rv:"));
    } else {
        m_isIE = 0;
    }
    return m_isIE;
}

int VornHttpConnection::isFF()
{
    if (m_isFF < 0) {
        const QString agent = userAgent();
        // The number comes from the "rv:" part: "; rv:115.0) gecko/20100101 firefox/115.0" gives
        // 115. Both markers are required, because "; rv:" alone also occurs in Internet Explorer
        // 11.
        m_isFF = agent.contains(QLatin1String("firefox")) && agent.contains(QLatin1String("; rv:"))
            ? numberBehind(agent, QStringLiteral("; rv:"))
            : 0;
    }
    return m_isFF;
}

void VornHttpConnection::detectChromium()
{
    // Zeroed before the early return, so a client without "chrome/" is remembered as well. The
    // getters test m_isChrome alone, so all three must be set together.
    m_isChrome = m_isOpera = m_isEdge = 0;
    const QString agent = userAgent();
    if (!agent.contains(QLatin1String("chrome/")))
        return;
    QString rest = textBehind(agent, QStringLiteral("chrome/"));
    m_isChrome = rest.split(QLatin1Char('.')).value(0).trimmed().toInt();
    if (rest.contains(QLatin1String("opr/"))) {
        rest = textBehind(rest, QStringLiteral("opr/"));
        m_isChrome = 0;
        m_isOpera = rest.split(QLatin1Char('.')).value(0).trimmed().toInt();
    }
    if (rest.contains(QLatin1String("edg/"))) {
        rest = textBehind(rest, QStringLiteral("edg/"));
        m_isChrome = 0;
        m_isEdge = rest.split(QLatin1Char('.')).value(0).trimmed().toInt();
    }
}

int VornHttpConnection::isChrome()
{
    if (m_isChrome < 0)
        detectChromium();
    return m_isChrome;
}

int VornHttpConnection::isOpera()
{
    // m_isChrome stands for all three values, since detectChromium() never leaves it negative.
    if (m_isChrome < 0)
        detectChromium();
    return m_isOpera;
}

int VornHttpConnection::isEdge()
{
    if (m_isChrome < 0)
        detectChromium();
    return m_isEdge;
}

bool VornHttpConnection::isLocal()
{
    // Tested before the remembered value, so a lost socket always gives false and is not
    // remembered as a remote peer.
    if (!socketAlive())
        return false;
    if (m_isLocal >= 0)
        return m_isLocal == 1;
    const QHostAddress peer = m_socket->peerAddress();
    bool ok = false;
    // A socket listening on IPv6 may report an IPv4 client in mapped form, such as
    // ::ffff:192.168.0.5. The plain IPv4 form is kept as well, because the interfaces list that
    // one.
    const quint32 v4 = peer.toIPv4Address(&ok);
    // A loopback peer is local without asking the system for its interfaces.
    if (peer.isLoopback() || (ok && QHostAddress(v4).isLoopback())) {
        m_isLocal = 1;
        return true;
    }
    const QList<QHostAddress> own = QNetworkInterface::allAddresses();
    const bool local = own.contains(peer) || (ok && own.contains(QHostAddress(v4)));
    m_isLocal = local ? 1 : 0;
    return local;
}

QString VornHttpConnection::sslProto() const
{
    if (!socketAlive())
        return QStringLiteral("UnknownProtocol");
    QSslSocket* ssl = tlsSocket();
    if (!ssl || !ssl->isEncrypted())
        return QStringLiteral("NoEncrypted");
    // The dot is replaced, so "TLSv1.2" is reported as "TLSv1_2".
    return ssl->sessionCipher().protocolString().replace(QLatin1Char('.'), QLatin1Char('_'));
}

QString VornHttpConnection::pathDir() const
{
    // A leading slash makes the first part empty, so index 1 is the first directory: "/a/b/c"
    // becomes "/b/c", and "/a" becomes an empty string.
    QStringList parts = request().pathInfo.split(QLatin1Char('/'));
    if (parts.size() >= 2)
        parts.removeAt(1);
    return parts.join(QLatin1Char('/'));
}

QStringList VornHttpConnection::httpValsQueryStringList()
{
    static const QRegularExpression singleSpace(QStringLiteral("\\s"));
    QStringList list;
    const QMap<QString, QString>& headers = request().headers;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        if (it.key() == QLatin1String("Authorization")) {
            const QStringList parts = it.value().split(singleSpace);
            // The split is on each single whitespace character, so the scheme and the credentials
            // must be exactly one apart to make two parts.
            if (parts.size() == 2 && parts.first() == QLatin1String("Basic")) {
                m_basicCredentials = parts.at(1);
                const QStringList pair =
                    VornText::utf8UpToZero(QByteArray::fromBase64(parts.at(1).toLatin1())).split(QLatin1Char(':'));
                // A decoded "user:secret" makes two parts and fills both members; text without a
                // colon leaves them as they were.
                if (pair.size() == 2) {
                    m_basicUser = pair.at(0);
                    m_basicPassword = pair.at(1);
                }
            }
        }
        list.append(it.key() + QLatin1Char('=') + it.value());
    }
    if (!m_basicUser.isEmpty())
        list.append(QStringLiteral("PHP_AUTH_USER=") + m_basicUser);
    if (!m_basicPassword.isEmpty())
        list.append(QStringLiteral("PHP_AUTH_PW=") + m_basicPassword);
    return list;
}

QStringList VornHttpConnection::cgiEnvironment(const QString& fName)
{
    const VornHttpRequest& r = request();
    VornHttpHandler* answering = handler();
    QString root;
    // Without a host the document root stays empty; without a handler the default directory
    // "stat@" is resolved.
    if (m_host)
        root = m_host->httpParseSpecialFileName(answering ? answering->httpDefDirs() : QStringLiteral("stat@"));
    QStringList env;
    env << QStringLiteral("GATEWAY_INTERFACE=CGI/1.1") << QStringLiteral("DOCUMENT_ROOT=") + root
        << QStringLiteral("PATH_INFO=") + r.pathInfo << QStringLiteral("SCRIPT_NAME=") + r.pathUrl;
    if (!fName.isEmpty()) {
        // Dropping the last part leaves the script's directory: "/srv/www/a.php" gives
        // "/srv/www/".
        QStringList parts = fName.split(QLatin1Char('/'));
        parts.removeLast();
        env << QStringLiteral("SCRIPT_FILENAME=") + fName
            << QStringLiteral("PATH_TRANSLATED=") + parts.join(QLatin1Char('/')) + QLatin1Char('/');
    }
    env << QStringLiteral("QUERY_STRING=") + httpArgsQueryString() << QStringLiteral("REMOTE_ADDR=") + peerAddress()
        << QStringLiteral("REMOTE_HOST=") + peerName() << QStringLiteral("REQUEST_METHOD=") + r.method
        << QStringLiteral("SERVER_NAME=") + host() << QStringLiteral("SERVER_PORT=%1").arg(port())
        << QStringLiteral("HTTP_USER_AGENT=") + headerValue(QStringLiteral("User-Agent"))
        << QStringLiteral("SERVER_PROTOCOL=") + r.httpVersion;
    // Only a local client's CGI program is told the server's version. The banner must be a string
    // literal, as it is joined to the text at compile time.
    if (isLocal())
        env << QStringLiteral("SERVER_SOFTWARE=" VORN_VERSION_BANNER);
    // PHP's CGI program may refuse to run when this variable is not set at all; its presence
    // matters, not its value.
    env << QStringLiteral("REDIRECT_STATUS=false");
    if (r.method.compare(QLatin1String("POST"), Qt::CaseInsensitive) == 0
        || r.method.compare(QLatin1String("PUT"), Qt::CaseInsensitive) == 0)
        env << QStringLiteral("CONTENT_LENGTH=") + headerValue(QStringLiteral("Content-Length"))
            << QStringLiteral("CONTENT_TYPE=") + headerValue(QStringLiteral("Content-Type"));
    return env + httpValsQueryStringList();
}
