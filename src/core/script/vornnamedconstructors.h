#ifndef VORNNAMEDCONSTRUCTORS_H
#define VORNNAMEDCONSTRUCTORS_H

#include <QString>
#include <QStringList>

class QScriptEngine;

// The script classes an engine gets on request, by the global name of
// their constructor (post.install("QPoint")). Like the constructor table,
// the programs fill it at start, since the classes live above the posts.
class VornNamedConstructors
{
public:
    using Installer = void (*)(QScriptEngine*);

    VornNamedConstructors() = delete;

    // A later installer for a name replaces the earlier one.
    static void add(const QString& name, Installer installer);
    // Null when no class has that name (compared exactly).
    static Installer find(const QString& name);
    // Every name, sorted: the reference lists what a post can install.
    static QStringList names();
};

#endif
