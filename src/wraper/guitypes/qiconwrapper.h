#ifndef QICONWRAPPER_H
#define QICONWRAPPER_H

#include "vornpicturewrapper.h"

// The script type `QIcon`: the shared picture members and the icon theme's
// (its name and search paths are the process's, for every icon); the null
// Icon by default.
class QIconWrapper : public VornPictureWrapper<QIconWrapper, QIcon>
{
public:
    static constexpr const char* kName = "QIcon";
    static constexpr int kLength = 1;

    static QScriptValue newInstance(QScriptContext* context, QScriptEngine* engine);
    static void attachOwnMembers(QScriptEngine* engine, QScriptValue& object);
};

#endif
