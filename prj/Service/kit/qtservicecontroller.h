#ifndef QTSERVICECONTROLLER_H
#define QTSERVICECONTROLLER_H

#include <QMap>
#include <QString>
#include <QStringList>

#include "qtserviceregistry.h"

class QtServiceBasePrivate;

// Acts on an installed service from outside it: the registry, systemd and
// the service's control socket.
class QtServiceController
{
public:
    struct ListEntry
    {
        int state = 0;
        QString stateText;
        QString command;
    };

    explicit QtServiceController(const QString& name,
                                 const QString& registryPath = QLatin1String(QtServiceRegistry::defaultPath));
    virtual ~QtServiceController();

    QString serviceName() const { return m_name; }
    // Why the last install or uninstall failed.
    QString errorString() const { return m_error; }

    bool isInstalled() const;
    bool isRunning() const;
    QString registeredPath() const;
    QString registeredArgs() const;

    bool start(const QStringList& arguments = QStringList());
    bool stop();
    bool pause();
    bool resume();
    bool sendCommandCode(int code);

    bool install(const QtServiceBasePrivate& state, const QString& account, const QString& password,
                 const QString& argumentText);
    bool uninstall();

    static QMap<QString, ListEntry> listServices(const QString& program, bool all,
                                                 const QString& registryPath = QLatin1String(QtServiceRegistry::defaultPath));

    // Starts the program detached as the named service, in the foreground
    // mode the kit runs services in.
    static bool launch(const QString& program, const QString& name, const QStringList& arguments);

private:
    bool nameIsSafe();
    bool registryWritten(QtServiceRegistry::Status status, const char* verb);

    QString m_name;
    QtServiceRegistry m_registry;
    QString m_error;
};

#endif
