#ifndef VORNCHANNELACCESS_H
#define VORNCHANNELACCESS_H

#include <QCoreApplication>
#include <QString>

// Where the command channel's socket lives and who may talk to it: a folder
// of the temporary directory that only the user running the host can enter
// (made with user-only access, refused when another user owns it), and the
// user a connection's peer must run as before any command of it runs.
class VornChannelAccess
{
    Q_DECLARE_TR_FUNCTIONS(VornServer)
public:
    VornChannelAccess() = delete;

    // "Vorn:<user>:<id>" in the private folder; the client and the host of
    // one user build the same path. Empty (problem set) when the folder is
    // unusable; create makes it when it is missing.
    static QString socketPath(const QString& user, quint16 id, bool create, QString* problem = nullptr);
    static QString folder();
    static uint ownUser();
};

#endif
