#ifndef HTTPSERVICE_H
#define HTTPSERVICE_H

#include <QByteArray>
#include <QList>
#include <QStringList>

#include "scratchinstall.h"

// The staged service edition in a scratch tree, set up for HTTP: posts with
// their cmd.js in stuff/<name>/, server settings, and the ports it opened.
class HttpService
{
public:
    HttpService();

    bool isReady() const { return m_ready; }
    ScratchInstall& install() { return m_install; }

    void addPost(const QString& name, const QString& cmdScript, const QString& handlers = QStringLiteral("cmd=\"cmd.js\""));
    void setServerAttributes(const QString& attributes) { m_serverAttributes = attributes; }
    void setServerChildren(const QString& xml) { m_serverChildren = xml; }
    // A whole configuration instead of the one the calls above build.
    void useConfig(const QByteArray& xml) { m_config = xml; }

    // Starts in the foreground on an automatic HTTP port and, with waitReady,
    // waits until the server has initialised.
    bool start(const QStringList& extraArgs = QStringList(), bool waitReady = true);
    bool waitFor(const QString& pattern, int timeoutMs = 20000);
    quint16 httpPort() const { return m_httpPort; }
    quint16 httpsPort() const { return m_httpsPort; }
    QString output() { return m_install.output(); }

    // One request on its own connection and the answer to it.
    QByteArray request(const QByteArray& raw);
    QByteArray get(const QString& target, const QByteArray& headers = QByteArray());

private:
    QByteArray config() const;
    bool readPorts();

    ScratchInstall m_install;
    bool m_ready = false;
    QString m_serverAttributes;
    QString m_serverChildren;
    QStringList m_posts;
    QByteArray m_config;
    quint16 m_httpPort = 0;
    quint16 m_httpsPort = 0;
};

#endif
