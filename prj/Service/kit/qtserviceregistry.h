#ifndef QTSERVICEREGISTRY_H
#define QTSERVICEREGISTRY_H

#include <QString>
#include <QStringList>

// The file of installed services that every program with the kit shares: an
// INI file with one group per service under "services".
class QtServiceRegistry
{
public:
    enum Status { Written, AccessError, FormatError };

    static const char* const defaultPath;

    explicit QtServiceRegistry(const QString& path = QLatin1String(defaultPath));

    QString fileName() const { return m_path; }
    // Installed means a group of exactly this name.
    bool contains(const QString& name) const;
    QStringList names() const;
    QString path(const QString& name) const { return value(name, "path"); }
    QString arguments(const QString& name) const { return value(name, "args"); }

    Status add(const QString& name, const QString& path, const QString& description, int startupType,
               const QString& arguments);
    Status remove(const QString& name);

private:
    QString value(const QString& name, const char* key) const;

    QString m_path;
};

#endif
