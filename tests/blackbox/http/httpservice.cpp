/*
 * Collects posts and server settings, writes them into a scratch install, starts the service there
 * and sends it raw HTTP requests. Settings must be made before start(), which writes the
 * configuration, launches the program and reads the opened ports from its log. request() and get()
 * connect to the port found there, so they need a start() that succeeded.
 */
#include "httpservice.h"

#include <QRegularExpression>

#include "rawhttpclient.h"

namespace {

const char kProgram[] = "VornService";
const char kServerReady[] = "server: инициализация завершена";

}  // namespace

HttpService::HttpService()
{
    m_ready = m_install.isValid() && m_install.copyProgram(QLatin1String(kProgram));
}

void HttpService::addPost(const QString& name, const QString& cmdScript, const QString& handlers)
{
    // The two-argument arg() fills both places in one pass, so a "%2" inside name is left alone.
    // The texts go into the XML unescaped.
    m_posts << QStringLiteral("  <post objectName=\"%1\" defDirs=\"stuff@%1\">\n    <handlers init=\"init.js\" %2/>\n  </post>\n")
                   .arg(name, handlers);
    m_install.writeFile(QStringLiteral("stuff/%1/init.js").arg(name), "post.log('i', 'up');\n");
    // A null script writes no cmd.js, while an empty one writes an empty file.
    if (!cmdScript.isNull())
        m_install.writeFile(QStringLiteral("stuff/%1/cmd.js").arg(name), cmdScript.toUtf8());
}

QByteArray HttpService::config() const
{
    // A configuration from useConfig() replaces the generated one entirely, though script files
    // written by addPost() stay on disk.
    if (!m_config.isEmpty())
        return m_config;
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Vorn>\n  <server %1>%2</server>\n%3</Vorn>\n")
        .arg(m_serverAttributes, m_serverChildren, m_posts.join(QString()))
        .toUtf8();
}

bool HttpService::start(const QStringList& extraArgs, bool waitReady)
{
    if (!m_install.writeConfig(config()))
        return false;
    const QStringList args = QStringList{QStringLiteral("-e"), QStringLiteral("-p"), QStringLiteral("0")} + extraArgs;
    if (!m_install.start(QLatin1String(kProgram), args))
        return false;
    if (waitReady && !waitFor(QString::fromUtf8(kServerReady)))
        return false;
    return readPorts();
}

bool HttpService::waitFor(const QString& pattern, int timeoutMs)
{
    return m_install.waitForOutput(QRegularExpression(pattern), timeoutMs);
}

// The HTTP port is the first one the log reports open; an HTTPS port
// follows the line that switches TLS on.
bool HttpService::readPorts()
{
    if (!waitFor(QStringLiteral("открыт порт \\d+ для прослушивания")))
        return false;
    const QString out = m_install.output();
    static const QRegularExpression opened(QStringLiteral("открыт порт (\\d+) для прослушивания"));
    m_httpPort = quint16(opened.match(out).captured(1).toUInt());
    const int tls = out.indexOf(QStringLiteral("сервер в режиме SSL шифрования"));
    // Log lines for port 40001, then TLS, then port 40002 give 40001 for HTTP and 40002 for HTTPS.
    if (tls >= 0)
        m_httpsPort = quint16(opened.match(out, tls).captured(1).toUInt());
    return m_httpPort != 0;
}

QByteArray HttpService::request(const QByteArray& raw)
{
    RawHttpClient client(m_httpPort);
    client.send(raw);
    return client.nextAnswer(10000);
}

QByteArray HttpService::get(const QString& target, const QByteArray& headers)
{
    // Each line in headers must end in \r\n, as in "X-A: 1\r\n", because the last \r\n here forms
    // the blank line that ends the request.
    return request("GET " + target.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n");
}
