#ifndef SERVICETREE_H
#define SERVICETREE_H

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

#include "scratchinstall.h"

class RawHttpClient;

// The fixture of every black-box test of the service edition: a scratch
// installation of the staged VornService, its configuration with posts
// whose scripts lie in stuff/<post name>/, the program run in the
// foreground on an automatic port so tests may run side by side, its
// output, and requests to the HTTP port it opened.
class ServiceTree
{
public:
    ServiceTree();
    ~ServiceTree();

    ScratchInstall& install() { return m_install; }
    bool isReady() const { return m_ready; }

    // A post element with its own folder, init.js as its init handler and
    // the further handler attributes given.
    static QByteArray postElement(const QString& name, const QString& handlers = QString());
    static QByteArray config(const QList<QByteArray>& posts, const QString& serverAttributes = QString(),
                             const QString& serverChildren = QString());
    // The line the server logs once it has initialised.
    static QString serverReadyLine();

    bool writeConfig(const QList<QByteArray>& posts);
    bool writeScript(const QString& post, const QString& file, const QString& text);

    // A post for serve(): its init.js logs "up"; cmdScript, unless null,
    // is its cmd.js.
    void addPost(const QString& name, const QString& cmdScript,
                 const QString& handlers = QStringLiteral("cmd=\"cmd.js\""));
    void setServerAttributes(const QString& attributes) { m_serverAttributes = attributes; }
    void setServerChildren(const QString& xml) { m_serverChildren = xml; }
    // A whole configuration for serve() instead of the one addPost builds.
    void useConfig(const QByteArray& xml) { m_config = xml; }

    QString programPath() const;
    // One run of the program to its end, beside whatever runs in the
    // foreground, with its standard output and error apart and without
    // QTSERVICE_RUN: the service kit's actions as a user types them.
    struct Run
    {
        int code = -1;
        QString out;
        QString err;
    };
    Run run(const QStringList& args);
    // In the foreground on an automatic port, with the arguments given after.
    bool start(const QStringList& extraArgs = QStringList());
    // With exactly the arguments given.
    bool startWithArgs(const QStringList& args);
    // Writes the configuration for serve, starts and waits for the HTTP
    // port; with waitReady also until the server has initialised.
    bool serve(const QStringList& extraArgs = QStringList(), bool waitReady = true);
    bool waitReady(int timeoutMs = kWaitMs);
    bool waitFor(const QString& pattern, int timeoutMs = kWaitMs);
    bool stop(int signal);
    QString output() { return m_install.output(); }
    QString tempFile(const QString& name) const;

    quint16 httpPort() const { return m_httpPort; }
    quint16 httpsPort() const { return m_httpsPort; }
    // One request on its own connection and the answer to it.
    QByteArray request(const QByteArray& raw);
    QByteArray get(const QString& target, const QByteArray& headers = QByteArray());
    // What follows the head of an answer.
    static QByteArray bodyOf(const QByteArray& answer);

    // Serves a post whose cmd handler logs "looping" and never returns, and
    // whose end script logs "end ran" and finishes; true once a request
    // holds the handler (the connection stays with the tree).
    bool serveStuckHandler(const QString& post);

private:
    static constexpr int kWaitMs = 20000;

    bool readPorts();

    ScratchInstall m_install;
    bool m_ready = false;
    QString m_serverAttributes;
    QString m_serverChildren;
    QList<QByteArray> m_posts;
    QByteArray m_config;
    quint16 m_httpPort = 0;
    quint16 m_httpsPort = 0;
    std::unique_ptr<RawHttpClient> m_held;
};

#endif
