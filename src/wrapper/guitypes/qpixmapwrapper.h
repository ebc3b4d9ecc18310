#ifndef QPIXMAPWRAPPER_H
#define QPIXMAPWRAPPER_H

#include "vornpicturewrapper.h"

// The script type `QPixmap`: the shared picture members; the null Pixmap by
// default.
class QPixmapWrapper : public VornPictureWrapper<QPixmapWrapper, QPixmap>
{
public:
    static constexpr const char* kName = "QPixmap";
    static constexpr int kLength = 2;

    static QScriptValue newInstance(QScriptContext* context, QScriptEngine* engine);
    // A pixmap from the arguments at index: a file name (null when it does
    // not load), a size variant, or a width and a height; anything else, or
    // nothing there, leaves `out` as it is.
    static void fromScriptArgs(QScriptContext* context, QPixmap& out, int index);
    static void addConstructorProperties(QScriptEngine* engine, QScriptValue& ctor);
};

#endif
