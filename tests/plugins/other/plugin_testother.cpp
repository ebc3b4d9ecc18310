/*
 * Gives the object a name that differs from plugin_TestGood.
 */
#include "plugin_testother.h"

Plugin_TestOther::Plugin_TestOther(QObject* parent, QScriptEngine* engine)
    : Plugin_base(parent, engine)
{
    setObjectName(QStringLiteral("plugin_TestOther"));
}
