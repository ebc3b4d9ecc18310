/*
 * Builds QImage script values from the constructor's arguments, adds the Format flags to the
 * constructor, and instantiates the shared picture members for QImage.
 */
#include "qimagewrapper.h"

#include "jsenums.h"
#include "vornpicturemembers.h"

QScriptValue QImageWrapper::newInstance(QScriptContext* context, QScriptEngine* engine)
{
    return toScriptValueNew(engine, fromConstructorArgs(context));
}

void QImageWrapper::addConstructorProperties(QScriptEngine* engine, QScriptValue& ctor)
{
    FuncWrapper::setFlags(engine, ctor, JSEnums::staticMetaObject, "Format");
}

// The shared members are defined beside their natives.
template class VornPictureWrapper<QImageWrapper, QImage>;
