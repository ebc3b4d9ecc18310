#ifndef QTSERVICEUNIT_H
#define QTSERVICEUNIT_H

#include <QByteArray>
#include <QString>

// The systemd unit of an installed service and the init script that hands
// the SysV verbs to systemctl.
class QtServiceUnit
{
public:
    QString description;
    QString name;
    QString pidFile;
    QString executable;
    // Empty, or a blank followed by the arguments.
    QString extraArguments;
    QString installDir;
    QString user;
    QString group;

    // In the local encoding, as systemd reads it.
    QByteArray text() const;
    static QByteArray initScript(const QString& name);

    // Fills "%0" to "%9" in one pass: what is put in is not scanned again.
    static QString fill(const QString& pattern, const QStringList& values);
};

#endif
