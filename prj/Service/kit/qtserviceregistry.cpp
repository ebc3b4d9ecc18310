/*
 * Stores and looks up installed services in an INI file through QSettings. Each call opens its own
 * QSettings on the path and keeps nothing in the object, so a lookup follows what other programs
 * have written. Changes are synced at once and the outcome is returned as a Status.
 */
#include "qtserviceregistry.h"

#include <QSettings>

namespace {

const char* const kGroup = "services";

QtServiceRegistry::Status statusOf(const QSettings& settings)
{
    switch (settings.status()) {
    case QSettings::NoError:
        return QtServiceRegistry::Written;
    case QSettings::AccessError:
        return QtServiceRegistry::AccessError;
    case QSettings::FormatError:
        break;
    }
    return QtServiceRegistry::FormatError;
}

} // namespace

const char* const QtServiceRegistry::defaultPath = "/etc/VornService.conf";

QtServiceRegistry::QtServiceRegistry(const QString& path)
    : m_path(path)
{
}

bool QtServiceRegistry::contains(const QString& name) const
{
    // Comparing against the list of groups keeps the match exact in case: "Vorn" does not find
    // "vorn".
    return names().contains(name, Qt::CaseSensitive);
}

QStringList QtServiceRegistry::names() const
{
    QSettings settings(m_path, QSettings::IniFormat);
    settings.beginGroup(QLatin1String(kGroup));
    return settings.childGroups();
}

QString QtServiceRegistry::value(const QString& name, const char* key) const
{
    QSettings settings(m_path, QSettings::IniFormat);
    settings.beginGroup(QLatin1String(kGroup));
    settings.beginGroup(name);
    // A missing service or key gives an empty string.
    return settings.value(QLatin1String(key)).toString();
}

QtServiceRegistry::Status QtServiceRegistry::add(const QString& name, const QString& path, const QString& description,
                                                 int startupType, const QString& arguments)
{
    QSettings settings(m_path, QSettings::IniFormat);
    settings.beginGroup(QLatin1String(kGroup));
    settings.beginGroup(name);
    settings.setValue(QStringLiteral("path"), path);
    settings.setValue(QStringLiteral("description"), description);
    settings.setValue(QStringLiteral("automaticStartup"), startupType);
    settings.setValue(QStringLiteral("args"), arguments);
    settings.endGroup();
    settings.endGroup();
    // Without this the write could still be pending, and status() would not yet show that the file
    // cannot be written.
    settings.sync();
    return statusOf(settings);
}

QtServiceRegistry::Status QtServiceRegistry::remove(const QString& name)
{
    QSettings settings(m_path, QSettings::IniFormat);
    settings.beginGroup(QLatin1String(kGroup));
    // The name must not be empty: QSettings would then remove everything in the current group,
    // here all services. QtServiceController checks the name before calling.
    settings.remove(name);
    settings.endGroup();
    settings.sync();
    return statusOf(settings);
}
