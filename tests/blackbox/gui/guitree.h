#ifndef GUITREE_H
#define GUITREE_H

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

#include "scratchinstall.h"
#include "xvfbdisplay.h"

// The fixture of the desktop edition's black-box tests: a scratch
// installation of the staged VornGui on an X display of its own, posts
// whose init.js the test writes, the program's output, HTTP requests to the
// port it opened and a recording xdg-open that notes every URL it is asked
// to open.
class GuiTree
{
public:
    explicit GuiTree(bool windowManager = false);

    bool isReady() const { return m_ready; }
    ScratchInstall& install() { return m_install; }
    XvfbDisplay& display() { return m_display; }

    // A post with its own folder; init.js and, unless null, cmd.js.
    void addPost(const QString& name, const QString& initScript, const QString& cmdScript = QString());
    // A post of the staged sample as the build stages it, with the helpers
    // the sample posts share; false when a file is missing.
    bool addSamplePost(const QString& name);
    // A file of the staged installation at the same place; false when it
    // is missing.
    bool addStagedFile(const QString& relative);
    bool writeFile(const QString& relative, const QByteArray& content) { return m_install.writeFile(relative, content); }
    void setEnv(const QString& name, const QString& value) { m_install.setEnv(name, value); }
    void unsetEnv(const QString& name) { m_install.unsetEnv(name); }
    // Attributes of the server element, as written inside its tag.
    void setServerAttributes(const QString& attributes) { m_serverAttributes = attributes; }
    // Starts VornGui on the port (0: any); with wait, until it serves.
    bool start(quint16 port = 0, bool wait = true);
    bool waitFor(const QString& pattern, int timeoutMs = 30000);
    bool waitForExit(int timeoutMs = 30000) { return m_install.waitForExit(timeoutMs); }
    QString output() { return m_install.output(); }
    quint16 httpPort() const { return m_httpPort; }
    QByteArray get(const QString& target) { return request("GET", target); }
    // The whole answer (status line, head and body) to a request without a
    // body; the target is encoded as a URL's path and query.
    QByteArray request(const QByteArray& method, const QString& target);
    static QByteArray bodyOf(const QByteArray& answer);
    // What the recording xdg-open was asked to open, one URL a line.
    QString openedUrls() const;

private:
    bool readPort();

    ScratchInstall m_install;
    XvfbDisplay m_display;
    QList<QByteArray> m_posts;
    QString m_serverAttributes;
    bool m_ready = false;
    quint16 m_httpPort = 0;
};

#endif
