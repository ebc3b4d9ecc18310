/*
 * Names the plug-in's global object and, on install(), registers the TestThing constructor with
 * the engine found for the script's argument.
 */
#include "plugin_testgood.h"

#include <QScriptEngine>

#include "vorntestthing.h"

Plugin_TestGood::Plugin_TestGood(QObject* parent, QScriptEngine* engine)
    : Plugin_base(parent, engine)
{
    setObjectName(QStringLiteral("plugin_TestGood"));
    m_ctorNames << QStringLiteral("TestThing");
}

QScriptValue Plugin_TestGood::install(const QScriptValue& obj)
{
    QScriptEngine* engine = installEngine(obj);
    // Without an engine nothing is registered and the script gets false instead of its this
    // object.
    if (!engine)
        return QScriptValue(false);
    VornTestThingWrapper::registerWrapper(engine);
    return engine->currentContext()->thisObject();
}

QString Plugin_TestGood::objects() const
{
    return m_ctorNames.join(QStringLiteral(", "));
}

void Plugin_TestGood::say(const QString& text, int level)
{
    PLUGIN_MSG(text, level);
}
