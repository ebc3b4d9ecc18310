/*
 * Makes the HID constructor available to a script engine. install() registers constructHid under
 * the name HID, and "new HID" in a script then builds a VORNHID through the template helper.
 */
#include "plugin_hid.h"

#include <QScriptEngine>

#include "vorn_hid.h"
#include "vornscriptobjects.h"

namespace {

QScriptValue constructHid(QScriptContext* context, QScriptEngine* engine)
{
    return vornConstructScriptObject<VORNHID>(context, engine);
}

} // namespace

PluginHID::PluginHID(QObject* parent, QScriptEngine* engine)
    : Plugin_base(parent, engine)
{
    setObjectName(QStringLiteral("pluginHID"));
    m_ctorNames << QStringLiteral("HID");
    // The worker reports from its own thread through queued signals.
    qRegisterMetaType<const char*>("const char*");
}

QString PluginHID::objects() const
{
    return m_ctorNames.join(QStringLiteral(", "));
}

QScriptValue PluginHID::install(QObject* obj)
{
    auto* engine = qobject_cast<QScriptEngine*>(obj);
    // The cast gives null for a null argument and for an object of another class alike; the script
    // then gets false.
    if (!engine) {
        emit s_msg("vornplugin_hid", __LINE__, "install",
                   Plugin_base::tr("вызвать можно только как install(scriptEngine)  - отмена"), -1);
        return QScriptValue(false);
    }
    vornRegisterConstructor(engine, QStringLiteral("HID"), constructHid);
    // Success is answered with the caller's "this" object, not with true.
    return engine->currentContext()->thisObject();
}
