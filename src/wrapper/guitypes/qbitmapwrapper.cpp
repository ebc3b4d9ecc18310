#include "qbitmapwrapper.h"

#include "vornpicturemembers.h"

QScriptValue QBitmapWrapper::newInstance(QScriptContext* context, QScriptEngine* engine)
{
    return toScriptValueNew(engine, fromConstructorArgs(context));
}

// The shared members are defined beside their natives.
template class VornPictureWrapper<QBitmapWrapper, QBitmap>;
