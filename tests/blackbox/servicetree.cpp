/*
 * Builds a configuration from collected posts, runs the program on it and talks to it over HTTP.
 * addPost writes scripts at once but only stores the post element; serve then writes the
 * configuration, starts the program and takes the port numbers from its log. Posts and server
 * attributes must therefore be set before serve, and requests sent after it. run is separate: it
 * starts its own process and leaves the foreground one alone.
 */
#include "servicetree.h"

#include <QRegularExpression>

#include "rawhttpclient.h"

namespace {

const char kProgram[] = "VornService";
// Answers come within this time or not at all.
constexpr int kAnswerWaitMs = 10000;
// The kit's actions end at once; one that starts a program waits for it.
constexpr int kRunMs = 60000;

} // namespace

ServiceTree::ServiceTree()
{
    // A constructor has no result to return, so tests check isReady() before going on.
    m_ready = m_install.isValid() && m_install.copyProgram(QLatin1String(kProgram));
}

// Defined here, where RawHttpClient is complete; the header only declares it, and unique_ptr needs
// the full type to delete it.
ServiceTree::~ServiceTree() = default;

QByteArray ServiceTree::postElement(const QString& name, const QString& handlers)
{
    // The texts go in unescaped, so callers pass what is valid inside an XML attribute or tag.
    return QStringLiteral("  <post objectName=\"%1\" defDirs=\"stuff@%1\">\n"
                          "    <handlers init=\"init.js\" %2/>\n"
                          "  </post>\n")
        .arg(name, handlers)
        .toUtf8();
}

QByteArray ServiceTree::config(const QList<QByteArray>& posts, const QString& serverAttributes,
                               const QString& serverChildren)
{
    QByteArray text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Vorn>\n  <server %1>%2</server>\n")
                          .arg(serverAttributes, serverChildren)
                          .toUtf8();
    for (const QByteArray& post : posts)
        text += post;
    return text + "</Vorn>\n";
}

QString ServiceTree::serverReadyLine()
{
    // waitReady uses this text as a regular expression, so a special character in it would need
    // escaping.
    return QStringLiteral("server: инициализация завершена");
}

bool ServiceTree::writeConfig(const QList<QByteArray>& posts)
{
    return m_install.writeConfig(config(posts, m_serverAttributes, m_serverChildren));
}

bool ServiceTree::writeScript(const QString& post, const QString& file, const QString& text)
{
    return m_install.writeFile(QStringLiteral("stuff/%1/%2").arg(post, file), text.toUtf8());
}

void ServiceTree::addPost(const QString& name, const QString& cmdScript, const QString& handlers)
{
    m_posts << postElement(name, handlers);
    writeScript(name, QStringLiteral("init.js"), QStringLiteral("post.log('i', 'up');\n"));
    // Null and empty differ: QString() writes no cmd.js, while "" writes an empty one.
    if (!cmdScript.isNull())
        writeScript(name, QStringLiteral("cmd.js"), cmdScript);
}

QString ServiceTree::programPath() const
{
    return m_install.path(QStringLiteral("bin/") + QLatin1String(kProgram));
}

ServiceTree::Run ServiceTree::run(const QStringList& args)
{
    QProcessEnvironment environment = m_install.environment();
    environment.remove(QStringLiteral("QTSERVICE_RUN"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(m_install.path(QStringLiteral("bin")));
    process.start(programPath(), args);
    Run result;
    // When the wait fails, code keeps its default of -1. The second wait lets the killed process
    // end before the QProcess is destroyed.
    if (!process.waitForFinished(kRunMs)) {
        process.kill();
        process.waitForFinished();
        result.err = QStringLiteral("did not end in time");
        return result;
    }
    // exitCode() means nothing after a crash, hence -1. A program that itself exits with -1 shows
    // up as 255.
    result.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.err = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

bool ServiceTree::start(const QStringList& extraArgs)
{
    return startWithArgs(QStringList{QStringLiteral("-e"), QStringLiteral("-p"), QStringLiteral("0")} + extraArgs);
}

bool ServiceTree::startWithArgs(const QStringList& args)
{
    return m_install.start(QLatin1String(kProgram), args);
}

bool ServiceTree::serve(const QStringList& extraArgs, bool waitReady)
{
    // A configuration from useConfig replaces the built one entirely, so stored posts and server
    // attributes are then left out.
    const bool written = m_config.isEmpty() ? writeConfig(m_posts) : m_install.writeConfig(m_config);
    if (!written || !start(extraArgs))
        return false;
    // The parameter hides the method of the same name, so this-> is needed.
    if (waitReady && !this->waitReady())
        return false;
    return readPorts();
}

bool ServiceTree::waitReady(int timeoutMs)
{
    return waitFor(serverReadyLine(), timeoutMs);
}

bool ServiceTree::waitFor(const QString& pattern, int timeoutMs)
{
    return m_install.waitForOutput(QRegularExpression(pattern), timeoutMs);
}

bool ServiceTree::stop(int signal)
{
    return m_install.stop(signal);
}

QString ServiceTree::tempFile(const QString& name) const
{
    return m_install.path(QStringLiteral("temp/") + name);
}

// The HTTP port is the first one the log reports open; an HTTPS port
// follows the line that switches TLS on.
bool ServiceTree::readPorts()
{
    if (!waitFor(QStringLiteral("открыт порт \\d+ для прослушивания")))
        return false;
    const QString out = m_install.output();
    static const QRegularExpression opened(QStringLiteral("открыт порт (\\d+) для прослушивания"));
    // A failed match captures an empty text, which becomes 0 and makes the method return false.
    m_httpPort = quint16(opened.match(out).captured(1).toUInt());
    const int tls = out.indexOf(QStringLiteral("сервер в режиме SSL шифрования"));
    // Searching from the TLS line skips the HTTP port reported earlier. Without that line
    // m_httpsPort keeps its value.
    if (tls >= 0)
        m_httpsPort = quint16(opened.match(out, tls).captured(1).toUInt());
    return m_httpPort != 0;
}

QByteArray ServiceTree::request(const QByteArray& raw)
{
    RawHttpClient client(m_httpPort);
    client.send(raw);
    return client.nextAnswer(kAnswerWaitMs);
}

QByteArray ServiceTree::get(const QString& target, const QByteArray& headers)
{
    // The last line break closes the head, so each line in headers must bring its own, as in
    // "Accept: text/plain\r\n".
    return request("GET " + target.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n");
}

bool ServiceTree::serveStuckHandler(const QString& post)
{
    addPost(post, QStringLiteral("function ans() { post.log('i', 'looping'); try { while (true) {} } catch (e) {} }\n"));
    if (!writeScript(post, QStringLiteral("end.js"), QStringLiteral("post.log('i', 'end ran');\npost.finished();\n"))
        || !serve())
        return false;
    // No answer is read, as the handler does not return. A local client would close its connection
    // on leaving this method; the member keeps it open.
    m_held = std::make_unique<RawHttpClient>(m_httpPort);
    m_held->send("GET /" + post.toUtf8() + "/ HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    return waitFor(QStringLiteral("looping"));
}

QByteArray ServiceTree::bodyOf(const QByteArray& answer)
{
    // For "HTTP/1.1 200 OK\r\n\r\nok 0" the blank line is found at 15, so the body starts at 19.
    // An empty answer gives an empty body.
    return answer.mid(answer.indexOf("\r\n\r\n") + 4);
}
