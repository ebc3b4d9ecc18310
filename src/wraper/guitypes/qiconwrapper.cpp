#include "qiconwrapper.h"

#include "vornpicturemembers.h"

QScriptValue QIconWrapper::newInstance(QScriptContext* context, QScriptEngine* engine)
{
    return toScriptValueNew(engine, fromConstructorArgs(context));
}

// The shared members are defined beside their natives.
template class VornPictureWrapper<QIconWrapper, QIcon>;
