#ifndef QBITMAPWRAPPER_H
#define QBITMAPWRAPPER_H

#include "vornpicturewrapper.h"

// The script type `QBitmap`: the shared picture members; the null Bitmap by
// default.
class QBitmapWrapper : public VornPictureWrapper<QBitmapWrapper, QBitmap>
{
public:
    static constexpr const char* kName = "QBitmap";
    static constexpr int kLength = 2;

    static QScriptValue newInstance(QScriptContext* context, QScriptEngine* engine);
};

#endif
