#ifndef VORNENVIRONMENT_H
#define VORNENVIRONMENT_H

#include <QCoreApplication>
#include <QString>

// The process environment as scripts see it: variables, the search paths
// of programs and libraries, the temporary folder and the lookup of
// relative names. Everything here is process-wide.
class VornEnvironment
{
    Q_DECLARE_TR_FUNCTIONS(VornServer)
public:
    VornEnvironment() = delete;

    static QString get(const QString& name);
    static bool set(const QString& name, const QString& value);
    // Puts an existing path first in a list variable, once; the list keeps
    // the separator it already uses (';' or ':').
    static bool prepend(const QString& name, const QString& path);

    // PATH gets the program folder and the PHP folders of the installation,
    // LD_LIBRARY_PATH its library folders.
    static void extendSearchPaths();
    // An unusable system temporary folder is replaced by one in the
    // installation.
    static void ensureTempDir();
    // A free name in the temporary folder: "vorn_" and eight random hex
    // digits, then ext, whose leading dot may be given or left out.
    static QString tempFileName(const QString& ext);

    // Relative names are looked up in fromDir (the working directory when
    // empty), then in the working directory, the program directory and the
    // installation root; empty when found nowhere.
    static QString absolutePath(const QString& path, const QString& fromDir = QString());
    static QString relativePath(const QString& path, const QString& fromDir = QString());
    // The folder of path (itself when it is one), against the program directory.
    static QString absoluteDir(const QString& path);
    static bool fileExists(const QString& name);
    // An empty name goes back to the program directory.
    // A failure to change to a named folder is logged in the owner's name.
    static bool changeWorkDir(QObject* owner, const QString& dirName);

    static void addLibraryPath(const QString& path);
    static void removeLibraryPath(const QString& path);
};

#endif
