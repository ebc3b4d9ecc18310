#ifndef QTSERVICEUNITINSTALLER_H
#define QTSERVICEUNITINSTALLER_H

#include <QString>
#include <QStringList>

class QtServiceBasePrivate;
class QtServiceUnit;

// The systemd side of installing a service: its unit, the init script that
// forwards to systemctl, and the links beside the installation.
class QtServiceUnitInstaller
{
public:
    explicit QtServiceUnitInstaller(const QString& name);

    // Writes the unit and reloads systemd; only then the init script and its
    // links. On failure nothing of the unit is left behind.
    bool install(const QtServiceBasePrivate& state, const QString& account, const QString& password);
    // Stops and disables the unit and removes what install made. A unit that
    // will not stop is kept, so that it can still be stopped and removed.
    bool uninstall(const QString& registeredPath);
    QString errorString() const { return m_error; }

    // The kit's arguments that the unit passes on to the service: all but
    // the program, the kit's own options, the name, account and password.
    static QString extraArguments(const QStringList& args, const QString& name, const QString& account,
                                  const QString& password);

private:
    QtServiceUnit describe(const QtServiceBasePrivate& state, const QString& account, const QString& password) const;
    bool writeUnit(const QtServiceUnit& unit);
    void writeInitScript(const QString& installDir);
    void removeFiles(const QString& registeredPath);

    QString m_name;
    QString m_error;
};

#endif
