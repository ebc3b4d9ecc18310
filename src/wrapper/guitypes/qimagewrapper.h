#ifndef QIMAGEWRAPPER_H
#define QIMAGEWRAPPER_H

#include "vornpicturewrapper.h"

// The script type `QImage`: the shared picture members; the null Image by
// default.
class QImageWrapper : public VornPictureWrapper<QImageWrapper, QImage>
{
public:
    static constexpr const char* kName = "QImage";
    static constexpr int kLength = 2;

    static QScriptValue newInstance(QScriptContext* context, QScriptEngine* engine);
    // An image from the arguments at index: an existing file's name with an
    // optional format text, a size variant with an optional format number,
    // or a byte array variant to decode; anything else, or nothing there,
    // leaves `out` as it is.
    static void fromScriptArgs(QScriptContext* context, QImage& out, int index);
    static void addConstructorProperties(QScriptEngine* engine, QScriptValue& ctor);
};

#endif
