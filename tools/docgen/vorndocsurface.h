#ifndef VORNDOCSURFACE_H
#define VORNDOCSURFACE_H

#include <QList>
#include <QString>
#include <QStringList>

// The program pages are written for: the service edition's pages hold for
// VornGui as well; the desktop section has what only VornGui has.
enum class VornDocEdition { Console, Desktop };

// What a script sees of one member: read from a meta-object or from the
// properties of a script object.
struct VornDocMember
{
    enum Kind { Property, Method, Signal, Enum, Function, Value };

    Kind kind = Method;
    QString name;
    // Methods and signals: one "name(type arg, ...)" per overload; enums:
    // "Key = value" per key; a property: its one type.
    QStringList forms;
    // A method's result type, a property's access ("read-only", "read-write").
    QString detail;
    // A signal that is the change signal of these properties: its meaning
    // is that, with no line of its own in the prose table.
    QStringList notifies;
    // A member of a class both editions have that only the desktop has.
    bool desktopOnly = false;
};

// The members one class adds: a level of a meta-object's class chain, or a
// script object's own properties. `tableId` names the prose table.
struct VornDocLevel
{
    QString tableId;
    QList<VornDocMember> members;
};

// One page: a global object, a constructor or a plug-in object as a script
// reaches it. `levels` start with the class the page is about; the later ones
// are its base classes, which have pages of their own.
struct VornDocSurface
{
    enum Kind { GlobalObject, Constructor, PluginObject };

    Kind kind = GlobalObject;
    QString name;
    // Empty for the host, else the plug-in's name.
    QString plugin;
    bool inThreads = false;
    // Installed only when a script asks: post.install("QPoint").
    bool onRequest = false;
    // The name the script asks for, when it differs from the page's
    // (post.install_gui("QVORNUi") installs `Ui`).
    QString installedBy;
    // Only VornGui has it.
    bool desktop = false;
    // A desktop page of a class both editions have: the console page whose
    // members it tells the desktop side of.
    QString consolePage;
    QList<VornDocLevel> levels;
    // A constructor's: the expression that made the instance its members
    // were read from ("new Thread('docgen.js')").
    QString sample;
    // Members of the constructor function itself (enum objects, factories).
    VornDocLevel statics;
};

#endif
