#ifndef SERVICEKITTREE_H
#define SERVICEKITTREE_H

#include <QProcess>
#include <QString>
#include <QStringList>

#include "scratchinstall.h"

// The staged service edition in a scratch tree with a configuration of no
// posts, for running the kit's actions and the service they control.
class ServiceKitTree
{
public:
    struct Run
    {
        int code = -1;
        QString out;
        QString err;
    };

    ServiceKitTree();
    ~ServiceKitTree();

    bool isReady() const { return m_ready; }
    QString program() const { return m_install.path(QStringLiteral("bin/VornService")); }
    QString root() const { return m_install.root(); }

    // One run of the program to its end, as a user at the terminal.
    Run run(const QStringList& args);
    // The service in the foreground as its unit runs it, on the given port.
    bool startService(const QString& name, quint16 port);
    // SIGTERM, as systemd stops it; true when it ended with status 0.
    bool stopService();
    bool waitServiceEnd();
    QString serviceErrors();

    // The control socket of a service of this user.
    static QString socketPath(const QString& name);
    // Waits until the socket takes connections, or no longer does.
    static bool waitListening(const QString& name, bool listening = true);
    static quint16 freePort();

private:
    QProcessEnvironment userEnvironment() const;

    ScratchInstall m_install;
    QProcess m_service;
    QString m_serviceErrors;
    bool m_ready = false;
};

#endif
