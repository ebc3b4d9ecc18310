/*
 * Makes the bridge object constructible from host scripts under the name Jv8, leaving registration
 * and construction to the shared script object helpers.
 */
#include "vorn_jv8wrapper.h"

#include "vorn_jv8.h"
#include "vornscriptobjects.h"

namespace {

// "VORN_Jv8" less "VORN_".
constexpr int kPrefixLength = 5;

} // namespace

void VORN_Jv8Wrapper::registerWrapper(QScriptEngine* engine)
{
    vornRegisterConstructor(engine, QStringLiteral("Jv8"), ctor);
}

QScriptValue VORN_Jv8Wrapper::ctor(QScriptContext* context, QScriptEngine* engine)
{
    return vornConstructScriptObject<VORN_Jv8>(context, engine, kPrefixLength);
}
