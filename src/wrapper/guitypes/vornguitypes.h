#ifndef VORNGUITYPES_H
#define VORNGUITYPES_H

#include <QVector>

class QScriptEngine;

// The twelve GUI value types of the desktop edition, each with the name
// its constructor installs under.
class VornGuiTypes
{
public:
    using Installer = void (*)(QScriptEngine*);
    struct Named
    {
        const char* name;
        Installer installer;
    };

    VornGuiTypes() = delete;

    static QVector<Named> all();
    // Those post.install_gui takes by name (the others come with the
    // companion set).
    static QVector<Named> byInstallGui();
};

#endif
