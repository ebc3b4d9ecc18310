#ifndef VORNGUICONSTRUCTORS_H
#define VORNGUICONSTRUCTORS_H

#include <QString>
#include <QStringList>
#include <QVector>

class QScriptEngine;

// The GUI classes a post installs by name in the desktop edition
// (post.install_gui("QPushButton")): one name may install several
// constructors, in order. The desktop program fills it at start.
class VornGuiConstructors
{
public:
    using Installer = void (*)(QScriptEngine*);

    VornGuiConstructors() = delete;

    static void add(const QString& name, const QVector<Installer>& installers);
    // Empty when no class has that name (compared exactly).
    static QVector<Installer> find(const QString& name);
    // Every name, sorted: the reference lists what a post can install.
    static QStringList names();
};

#endif
