/*
 * Builds the list of NAME=value strings for a CGI program out of the exchange and its request.
 * of() puts the fixed CGI variables first, adds the script's and the body's where they apply, and
 * appends what headerVariables() makes of the headers. Nothing is stored between calls.
 */
#include "vornhttpcgienvironment.h"

#include <QRegularExpression>

#include "vornhttpexchange.h"
#include "vornhttphandler.h"
#include "vorntext.h"
#include "vornversion.h"

QStringList VornHttpCgiEnvironment::of(VornHttpExchange& exchange, const VornHttpHandler* answering,
                                       const QString& scriptFile)
{
    const VornHttpRequest& r = exchange.request();
    QString root;
    // Without a host the root stays empty, and DOCUMENT_ROOT is still listed.
    if (exchange.host)
        root = exchange.host->httpParseSpecialFileName(answering ? answering->httpDefDirs() : QStringLiteral("stat@"));
    QStringList env;
    env << QStringLiteral("GATEWAY_INTERFACE=CGI/1.1") << QStringLiteral("DOCUMENT_ROOT=") + root
        << QStringLiteral("PATH_INFO=") + r.pathInfo << QStringLiteral("SCRIPT_NAME=") + r.pathUrl;
    if (!scriptFile.isEmpty()) {
        // The script's folder is its path without the last element: /srv/app/run.php gives
        // PATH_TRANSLATED=/srv/app/ with the slash put back.
        QStringList parts = scriptFile.split(QLatin1Char('/'));
        parts.removeLast();
        env << QStringLiteral("SCRIPT_FILENAME=") + scriptFile
            << QStringLiteral("PATH_TRANSLATED=") + parts.join(QLatin1Char('/')) + QLatin1Char('/');
    }
    const QString peerName = exchange.socketAlive() ? exchange.socket->peerName() : QString();
    env << QStringLiteral("QUERY_STRING=") + queryString(r) << QStringLiteral("REMOTE_ADDR=") + exchange.peerAddress()
        << QStringLiteral("REMOTE_HOST=") + peerName << QStringLiteral("REQUEST_METHOD=") + r.method
        << QStringLiteral("SERVER_NAME=") + exchange.requestHost()
        << QStringLiteral("SERVER_PORT=%1").arg(r.url().port())
        << QStringLiteral("HTTP_USER_AGENT=") + r.headerValue(QStringLiteral("User-Agent"))
        << QStringLiteral("SERVER_PROTOCOL=") + r.httpVersion;
    // The server names its version to local clients only.
    if (exchange.isLocal())
        env << QStringLiteral("SERVER_SOFTWARE=" VORN_VERSION_BANNER);
    env << QStringLiteral("REDIRECT_STATUS=false");
    // Both variables repeat the client's headers, not a measured size or a detected type, and are
    // left out for methods other than these two.
    if (r.method.compare(QLatin1String("POST"), Qt::CaseInsensitive) == 0
        || r.method.compare(QLatin1String("PUT"), Qt::CaseInsensitive) == 0)
        env << QStringLiteral("CONTENT_LENGTH=") + r.headerValue(QStringLiteral("Content-Length"))
            << QStringLiteral("CONTENT_TYPE=") + r.headerValue(QStringLiteral("Content-Type"));
    return env + headerVariables(r);
}

QStringList VornHttpCgiEnvironment::headerVariables(const VornHttpRequest& request)
{
    static const QRegularExpression singleSpace(QStringLiteral("\\s"));
    QStringList list;
    QString user;
    QString password;
    const QMap<QString, QString>& headers = request.head.map();
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        if (it.key() == QLatin1String("Authorization")) {
            // Each single whitespace character splits, so exactly one may stand between the scheme
            // and the credentials.
            const QStringList parts = it.value().split(singleSpace);
            if (parts.size() == 2 && parts.first() == QLatin1String("Basic")) {
                const QStringList pair =
                    VornText::utf8UpToZero(QByteArray::fromBase64(parts.at(1).toLatin1())).split(QLatin1Char(':'));
                // guest:pw splits into two parts and sets both; text without a colon gives one
                // part and sets neither.
                if (pair.size() == 2) {
                    user = pair.at(0);
                    password = pair.at(1);
                }
            }
        }
        // The Authorization header is listed like the others, besides the variables decoded from
        // it.
        list.append(it.key() + QLatin1Char('=') + it.value());
    }
    // User and password are tested apart: guest: with nothing after the colon adds the user alone.
    if (!user.isEmpty())
        list.append(QStringLiteral("PHP_AUTH_USER=") + user);
    if (!password.isEmpty())
        list.append(QStringLiteral("PHP_AUTH_PW=") + password);
    return list;
}

QString VornHttpCgiEnvironment::queryString(const VornHttpRequest& request)
{
    QStringList items;
    // Order and duplicates stay as the request has them: a=1, b=2, a=3 becomes a=1&b=2&a=3.
    for (const auto& arg : request.queryArgs)
        items.append(arg.first + QLatin1Char('=') + arg.second);
    return items.join(QLatin1Char('&'));
}
