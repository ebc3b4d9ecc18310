/*
 * Makes the driver class available to scripts by registering a constructor that hands the work to
 * the shared construction template.
 */
#include "vornuiextwrapper.h"

#include <QScriptEngine>

#include "vornscriptobjects.h"
#include "vornuiext.h"

void VORNUiExtWrapper::registerWrapper(QScriptEngine* engine)
{
    vornRegisterConstructor(engine, QStringLiteral("VORNUiExt"), ctor);
}

QScriptValue VORNUiExtWrapper::ctor(QScriptContext* context, QScriptEngine* engine)
{
    return vornConstructScriptObject<VORNUiExt>(context, engine);
}
