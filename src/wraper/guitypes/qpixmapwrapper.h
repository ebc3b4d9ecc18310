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
    static void addConstructorProperties(QScriptEngine* engine, QScriptValue& ctor);
};

#endif
