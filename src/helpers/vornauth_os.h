#ifndef VORNAUTH_OS_H
#define VORNAUTH_OS_H

#include <QObject>
#include <QVariant>

// The check of a user against the operating system's own accounts. The
// host does not offer it on this platform: the check refuses and points the
// administrator to the host's own scheme.
class VornAuth_Os : public QObject
{
    Q_OBJECT
public:
    explicit VornAuth_Os(QObject* parent = nullptr);

    // Always -1, with the two lines of the notice in the log.
    QVariant testAuth();
};

#endif
