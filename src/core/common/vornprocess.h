#ifndef VORNPROCESS_H
#define VORNPROCESS_H

#include <QDateTime>
#include <QDir>
#include <QString>

class QTextCodec;

// What the whole process shares, whatever server object runs in it: where
// the program lives, under which name it runs and how it talks to its
// terminal. Kept across a restart of the server object.
class VornProcess
{
public:
    VornProcess() = delete;

    // Makes the program directory the working directory; only the first
    // call of a process does anything.
    static void settleDirectories();

    // The plug-in folder and the library folders beside the installation
    // join the application's library search, those beside it first; call
    // it once the program directory is the working directory.
    static void extendLibraryPaths();

    static QString programDirPath();
    static void setProgramDirPath(const QString& path);
    static QDir programDir();
    static QDir installRoot();

    static QString appOrServiceName();
    static void setAppOrServiceName(const QString& name);
    static bool isService();
    static void setService(bool on);

    static QTextCodec* terminalCodec();
    static void setTerminalCodec(QTextCodec* codec);

    static QDateTime startTime();
    // "Sys-Abi", "Sys-OS" and "Sys-Kernel" lines, CRLF-terminated.
    static QString systemText();
    static QString buildDateTime();
};

#endif
