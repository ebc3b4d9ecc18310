/*
 * Registers ctor() under the script name TestThing, so that a script's constructor call builds a
 * VornTestThing through the shared template helper.
 */
#include "vorntestthing.h"

#include "vornscriptobjects.h"

VornTestThing::VornTestThing(QObject* parent, QScriptEngine* engine)
    : Plugin_base(parent, engine)
{
}

void VornTestThingWrapper::registerWrapper(QScriptEngine* engine)
{
    vornRegisterConstructor(engine, QStringLiteral("TestThing"), ctor);
}

QScriptValue VornTestThingWrapper::ctor(QScriptContext* context, QScriptEngine* engine)
{
    return vornConstructScriptObject<VornTestThing>(context, engine);
}
