#ifndef QTSERVICENAME_H
#define QTSERVICENAME_H

#include <QByteArray>
#include <QString>

// What a service name may become on its way into paths, unit files,
// commands and identifiers.
class QtServiceName
{
public:
    // Letters, digits, ".", "_" and "-", not beginning with "-": such a name
    // cannot leave the directory of a path it is put into, split a unit file
    // line or pass for an option of systemctl.
    static bool isSafe(const QString& name);
    // The message for a name that is not safe, with a line end.
    static QByteArray refusal(const QString& name);
    // Lower case, everything but a-z and 0-9 removed: the syslog identifier
    // and the last part of the control socket path.
    static QByteArray reduced(const QString& name);
};

#endif
