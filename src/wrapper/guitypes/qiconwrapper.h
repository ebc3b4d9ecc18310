#ifndef QICONWRAPPER_H
#define QICONWRAPPER_H

#include <QVariant>

#include "vornpicturewrapper.h"

// The script type `QIcon`: the shared picture members and the icon theme's
// (its name and search paths are the process's, for every icon); the null
// Icon by default. The constructor and `load` add pictures to the icon:
// files, theme icons, picture instances and arrays of them.
class QIconWrapper : public VornPictureWrapper<QIconWrapper, QIcon>
{
public:
    static constexpr const char* kName = "QIcon";
    static constexpr int kLength = 1;

    static QScriptValue newInstance(QScriptContext* context, QScriptEngine* engine);
    static void attachOwnMembers(QScriptEngine* engine, QScriptValue& object);

    // Adds every argument from `first` on to the icon.
    static void fromScriptArgs(QScriptContext* context, QIcon& icon, int first);
    // Adds the picture a held value holds, when it is a non-null one.
    static void addVariant(const QVariant& held, QIcon& icon);

    // The picture to a file; a new QImage of it on success, else false.
    static QScriptValue save(QScriptContext* context, QScriptEngine* engine);
    // Adds what the arguments name to the icon; never false.
    static QScriptValue load(QScriptContext* context, QScriptEngine* engine);
};

#endif
