/*
 * Builds a web page that can share three engine objects with the page's scripts. The constructor
 * reads the channel client and registers the objects; each main-frame navigation then attaches or
 * detaches the channel according to the target's origin. The script text is only prepared here,
 * and the owner of the page runs it after a load.
 */
#include "vornwebchannelpage.h"

#include <QFile>
#include <QScriptEngine>
#include <QUrl>
#include <QWebChannel>

namespace {

const char* const kChannelClient = ":/qtwebchannel/qwebchannel.js";

QObject* publishedObject(QScriptEngine* engine, const char* name)
{
    return engine->globalObject().property(QLatin1String(name)).toQObject();
}

bool isLoopbackHost(const QString& host)
{
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost");
}

// Leaves scheme, host and any port written in the address; a default port is neither added nor
// removed.
QString originOf(const QUrl& url)
{
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
        .toString(QUrl::StripTrailingSlash);
}

} // namespace

VornWebChannelPage::VornWebChannelPage(QScriptEngine* engine, QObject* parent)
    : QWebEnginePage(parent)
    , m_engine(engine)
{
    QFile client(QString::fromLatin1(kChannelClient));
    m_clientRead = client.open(QIODevice::ReadOnly);
    // The client text comes first because the bootstrap uses the QWebChannel constructor it
    // defines.
    if (m_clientRead)
        m_pageScript = QString::fromUtf8(client.readAll()) + bootstrap();
    // Without an engine m_channel stays null, and navigation never attaches a channel.
    if (!m_engine)
        return;
    m_channel = new QWebChannel(this);
    for (const char* name : {"server", "post", "jsext"}) {
        if (QObject* object = publishedObject(m_engine, name))
            m_channel->registerObject(QLatin1String(name), object);
    }
}

QString VornWebChannelPage::bootstrap()
{
    // The globals start as empty objects and are replaced in the channel's callback, so page code
    // that reads them earlier still sees the empty ones.
    return QStringLiteral("\n"
                          "\n"
                          "var server = {}, jsext = {}, post = {};\n"
                          "\n"
                          ";(function(){ new QWebChannel(qt.webChannelTransport, function(channel){\n"
                          "  server = channel.objects.server;\n"
                          "  jsext  = channel.objects.jsext;\n"
                          "  post   = channel.objects.post;\n"
                          " });\n"
                          "})();\n");
}

bool VornWebChannelPage::originAllowed(const QUrl& url, QScriptEngine* engine)
{
    // The ports and the origin list both come from the server object, so without it no origin is
    // allowed.
    const QObject* server = engine ? publishedObject(engine, "server") : nullptr;
    if (!server)
        return false;
    const QString scheme = url.scheme();
    // An address without a port counts as 443 for https and 80 otherwise, so plain localhost over
    // http matches only when http_port is 80.
    const int port = url.port(scheme == QLatin1String("https") ? 443 : 80);
    if (isLoopbackHost(url.host())) {
        if (scheme == QLatin1String("http") && port != 0 && port == server->property("http_port").toInt())
            return true;
        if (scheme == QLatin1String("https") && server->property("https").toBool()
            && port == server->property("https_port").toInt())
            return true;
    }
    QString listed;
    // A direct call, so that listed is filled before it is read. If the call fails, listed stays
    // empty and the origin is refused.
    QMetaObject::invokeMethod(const_cast<QObject*>(server), "attribute", Qt::DirectConnection,
                              Q_RETURN_ARG(QString, listed), Q_ARG(QString, QStringLiteral("webChannelOrigins")),
                              Q_ARG(QString, QString()), Q_ARG(QString, QString()), Q_ARG(QString, QString()),
                              Q_ARG(QString, QString()));
    const QString origin = originOf(url);
    for (const QString& entry : listed.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // Entries are compared as whole text after trimming, with no wildcards.
        if (entry.trimmed() == origin)
            return true;
    }
    return false;
}

bool VornWebChannelPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame)
{
    // Frames inside the page leave the channel as it is; only the main frame's address decides.
    if (isMainFrame && m_channel)
        setWebChannel(originAllowed(url, m_engine) ? m_channel : nullptr);
    return true;
}
