/*
 * Names PingTaskWrap among the plug-in's constructors and registers its wrapper with a script
 * engine on install.
 */
#include "plugin_ping.h"

#include <QScriptEngine>

#include "vornpingtaskwrapwrapper.h"

PluginPing::PluginPing(QObject* parent, QScriptEngine* engine)
    : Plugin_base(parent, engine)
{
    setObjectName(QStringLiteral("pluginPing"));
    connect_msg(this);
    const QString className = QStringLiteral("PingTaskWrap");
    if (!m_ctorNames.contains(className))
        m_ctorNames << className;
    m_ctorNames.sort(Qt::CaseSensitive);
}

QScriptValue PluginPing::install(const QScriptValue& obj)
{
    // Without a usable engine the script gets false; otherwise it gets the calling context's this
    // object.
    QScriptEngine* engine = installEngine(obj);
    if (!engine)
        return QScriptValue(false);
    VornPingTaskWrapWrapper::registerWrapper(engine);
    return engine->currentContext()->thisObject();
}
