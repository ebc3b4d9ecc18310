#ifndef VORNPHPINTERPRETER_H
#define VORNPHPINTERPRETER_H

#include <QByteArray>
#include <QString>

class QObject;

// Where php-cgi is and which version it is: names resolved against the
// program directory, the interpreter's folder put on the host's PATH so the
// pages' own calls find it, and the version word of its "-v" line.
class VornPhpInterpreter
{
public:
    // "/x" and "C:x" stay as they are; anything else is below the program
    // directory.
    static QString absolutePath(const QString& name);
    static QString absoluteDir(const QString& name);

    // The host's PATH with the program directory and `dir` in front;
    // false when the process's PATH could not be set.
    static bool putOnPath(const QString& dir, QString* pathText);
    static QString pathWith(const QString& path, const QString& dir, const QString& programDir);

    // The second word of the first line `path -v` prints; empty when there
    // is none. Waits for the program (a process owned by `owner`).
    static QString queryVersion(const QString& path, QObject* owner);
    static QString versionWord(const QByteArray& output);

private:
    static QString anchored(const QString& name);
};

#endif
