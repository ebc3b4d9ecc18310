/*
 * Prepares a scratch installation and a display, collects posts for the configuration and starts
 * the program there. The constructor sets the environment and plants the recording xdg-open;
 * addPost and addSamplePost write script files and queue elements in m_posts. start turns that
 * queue and the server attributes into the configuration, so both must be complete before it. A
 * start that waits also reads the port from the output, and request sends to that port.
 */
#include "guitree.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>

#include "rawhttpclient.h"
#include "servicetree.h"

namespace {

const char kProgram[] = "VornGui";
constexpr int kAnswerWaitMs = 20000;

} // namespace

GuiTree::GuiTree(bool windowManager)
    : m_display(windowManager)
{
    // The program is copied only once display and installation are valid; the steps below run
    // either way and do not change m_ready.
    m_ready = m_display.isValid() && m_install.isValid() && m_install.copyProgram(QLatin1String(kProgram));
    const QString tools = m_install.path(QStringLiteral("tools"));
    m_install.writeFile(QStringLiteral("tools/xdg-open"),
                        QStringLiteral("#!/bin/sh\necho \"$1\" >> '%1/opened.txt'\n").arg(tools).toUtf8());
    // Without the execute bits a PATH lookup would pass over the script.
    QFile::setPermissions(tools + QStringLiteral("/xdg-open"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    // The tools folder comes first, so the recording script is found before the system's xdg-open.
    setEnv(QStringLiteral("PATH"), tools + QLatin1Char(':') + qEnvironmentVariable("PATH"));
    setEnv(QStringLiteral("DISPLAY"), m_display.name());
    setEnv(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    setEnv(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--disable-gpu"));
    setEnv(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"), QStringLiteral("1"));
}

void GuiTree::addPost(const QString& name, const QString& initScript, const QString& cmdScript)
{
    // Null and empty differ: an empty but non-null cmdScript still gets the cmd attribute and an
    // empty cmd.js.
    m_posts << ServiceTree::postElement(name, cmdScript.isNull() ? QString() : QStringLiteral("cmd=\"cmd.js\""));
    m_install.writeFile(QStringLiteral("stuff/%1/init.js").arg(name), initScript.toUtf8());
    if (!cmdScript.isNull())
        m_install.writeFile(QStringLiteral("stuff/%1/cmd.js").arg(name), cmdScript.toUtf8());
}

bool GuiTree::addSamplePost(const QString& name)
{
    const QDir stage(QStringLiteral(VORN_STAGE_DIR));
    for (const QString& folder : {QStringLiteral("stuff/common"), QStringLiteral("stuff/") + name}) {
        // Lists files directly in the folder, not in subfolders; a missing or empty folder has no
        // first entry and fails the call.
        QDirIterator files(stage.filePath(folder), QDir::Files);
        if (!files.hasNext())
            return false;
        while (files.hasNext()) {
            if (!addStagedFile(stage.relativeFilePath(files.next())))
                return false;
        }
    }
    // Queued last, so a failed copy leaves no element for the post.
    m_posts << ServiceTree::postElement(name, QStringLiteral("cmd=\"cmd.js\" end=\"end.js\""));
    return true;
}

bool GuiTree::addStagedFile(const QString& relative)
{
    QFile file(QDir(QStringLiteral(VORN_STAGE_DIR)).filePath(relative));
    return file.open(QIODevice::ReadOnly) && m_install.writeFile(relative, file.readAll());
}

bool GuiTree::start(quint16 port, bool wait)
{
    if (!m_install.writeConfig(ServiceTree::config(m_posts, m_serverAttributes)))
        return false;
    if (!m_install.start(QLatin1String(kProgram), {QStringLiteral("-p"), QString::number(port)}))
        return false;
    // Without wait the port is never read and m_httpPort stays 0, so request needs a start that
    // waited.
    return !wait || (waitFor(ServiceTree::serverReadyLine()) && readPort());
}

bool GuiTree::waitFor(const QString& pattern, int timeoutMs)
{
    return m_install.waitForOutput(QRegularExpression(pattern), timeoutMs);
}

bool GuiTree::readPort()
{
    static const QRegularExpression opened(QStringLiteral("открыт порт (\\d+) для прослушивания"));
    // With no match the captured text is empty and toUInt gives 0, which counts as failure.
    m_httpPort = quint16(opened.match(m_install.output()).captured(1).toUInt());
    return m_httpPort != 0;
}

QByteArray GuiTree::request(const QByteArray& method, const QString& target)
{
    // The host only lets QUrl parse the target and is cut off again: "/a b?x=1" becomes
    // "/a%20b?x=1". The target must begin with a slash, or its start would be read as part of the
    // host.
    const QByteArray encoded =
        QUrl(QStringLiteral("http://127.0.0.1") + target).toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    RawHttpClient client(m_httpPort);
    client.send(method + ' ' + encoded
                + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                  "Content-Length: 0\r\n\r\n");
    return client.nextAnswer(kAnswerWaitMs);
}

QByteArray GuiTree::bodyOf(const QByteArray& answer)
{
    return ServiceTree::bodyOf(answer);
}

QString GuiTree::openedUrls() const
{
    return QString::fromUtf8(m_install.readFile(QStringLiteral("tools/opened.txt")));
}
