/*
 * Wraps a new bitmap for scripts, made from the constructor's arguments.
 */
#include "qbitmapwrapper.h"

#include "vornpicturemembers.h"

QScriptValue QBitmapWrapper::newInstance(QScriptContext* context, QScriptEngine* engine)
{
    return toScriptValueNew(engine, fromConstructorArgs(context));
}
