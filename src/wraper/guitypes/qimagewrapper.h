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
    static void addConstructorProperties(QScriptEngine* engine, QScriptValue& ctor);
};

#endif
