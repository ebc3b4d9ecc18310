#ifndef VORNKEPENVIRONMENT_H
#define VORNKEPENVIRONMENT_H

#include <QString>

class QObject;

// The relay process's environment: its program directory, absolute names
// beside it, environment variables and search paths, the default locale,
// translations, working directories and the application identity.
class VornKepEnvironment
{
public:
    static QString programDir();
    static void setProgramDir(const QString& dir);
    // A name not absolute is taken beside the program directory.
    static QString getAbsPath(const QString& name);

    static QString envGet(const QString& name);
    static bool envSet(const QString& name, const QString& value);
    // Puts the value first in a list variable, once; empty entries (the
    // current directory to the loader and the shell) are dropped.
    static bool envAppend(const QString& name, const QString& value);
    // PATH starts with the program directory (and "../php", "../php5" when
    // present); LD_LIBRARY_PATH with the plug-in folder and the library
    // folders that exist.
    static void setAppPath();

    static void setLocale(QObject* sender, const QString& name);
    static void installTranslator(QObject* parent, const QString& name, const QString& locale);

    static bool setCurrentDir(QObject* sender, const QString& dir);
    static void setApplicationIdentity();
    static bool makePath(const QString& path);
    static bool isDir(const QString& path);

private:
    static void logVariable(const QString& name, const QString& value, bool set, int detailThreshold);
};

#endif
