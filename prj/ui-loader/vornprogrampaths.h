#ifndef VORNPROGRAMPATHS_H
#define VORNPROGRAMPATHS_H

#include <QString>

class QObject;

// The program's folder and what is found relative to it: the Qt plug-in
// folder and library folders of an installation, and Qt's translations.
class VornProgramPaths
{
public:
    // Makes the program's folder the working folder and remembers it.
    static void enterApplicationDir();
    // Takes the program's folder again when it moved.
    static void followApplicationDir();
    static QString applicationDir();
    // Names beginning with "/" or with a drive are kept; others are below
    // the program's folder.
    static QString absolutePath(const QString& name);
    static QString pluginFolder();
    static void addLibraryPaths();
    static void installTranslator(QObject* parent, const QString& base, const QString& locale);
};

#endif
