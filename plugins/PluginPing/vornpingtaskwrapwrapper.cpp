/*
 * Makes the ping task available to scripts by registering a constructor that builds a
 * VornPingTaskWrap through the shared script-object helper.
 */
#include "vornpingtaskwrapwrapper.h"

#include <QScriptEngine>

#include "vornpingtaskwrap.h"
#include "vornscriptobjects.h"

void VornPingTaskWrapWrapper::registerWrapper(QScriptEngine* engine)
{
    vornRegisterConstructor(engine, QStringLiteral("PingTaskWrap"), ctor);
}

QScriptValue VornPingTaskWrapWrapper::ctor(QScriptContext* context, QScriptEngine* engine)
{
    return vornConstructScriptObject<VornPingTaskWrap>(context, engine);
}
