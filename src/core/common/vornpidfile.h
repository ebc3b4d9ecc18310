#ifndef VORNPIDFILE_H
#define VORNPIDFILE_H

#include <QByteArray>
#include <QString>

// The pid file of a host process: the decimal process id without a line end.
class VornPidFile
{
public:
    static QByteArray content();
    // A fresh file made with O_EXCL beside the name, then renamed over it: a
    // symlink or file planted under the name is replaced, never written
    // through.
    static bool write(const QString& path);
    // Removes the file only while it is a regular file holding this
    // process's id; another instance may have replaced it.
    static bool removeOwn(const QString& path);
};

#endif
