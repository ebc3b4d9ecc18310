/*
 * Builds QPixmap script values from the constructor's arguments, adds the ImageConversionFlag
 * flags to the constructor, and instantiates the shared picture members for QPixmap.
 */
#include "qpixmapwrapper.h"

#include "jsenums.h"
#include "vornpicturemembers.h"

QScriptValue QPixmapWrapper::newInstance(QScriptContext* context, QScriptEngine* engine)
{
    return toScriptValueNew(engine, fromConstructorArgs(context));
}

void QPixmapWrapper::addConstructorProperties(QScriptEngine* engine, QScriptValue& ctor)
{
    FuncWrapper::setFlags(engine, ctor, JSEnums::staticMetaObject, "ImageConversionFlag");
}

// The shared members are defined beside their natives.
template class VornPictureWrapper<QPixmapWrapper, QPixmap>;
