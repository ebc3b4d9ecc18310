/*
 * Makes the VORN_ini constructor available in a script engine and lists its name for scripts;
 * install returns false when installEngine yields no engine.
 */
#include "plugin_setting.h"

#include <QScriptEngine>

#include "vorn_ini.h"

Plugin_iniSetting::Plugin_iniSetting(QObject* parent, QScriptEngine* engine)
    : Plugin_base(parent, engine)
{
    setObjectName(QStringLiteral("plugin_iniSetting"));
    const QString className = QStringLiteral("VORN_ini");
    // The check keeps the name from being listed twice if it is already there.
    if (!m_ctorNames.contains(className))
        m_ctorNames << className;
    m_ctorNames.sort(Qt::CaseSensitive);
}

QScriptValue Plugin_iniSetting::install(const QScriptValue& obj)
{
    QScriptEngine* engine = installEngine(obj);
    if (!engine)
        return QScriptValue(false);
    VORN_iniWrapper::registerWrapper(engine);
    return engine->currentContext()->thisObject();
}

QString Plugin_iniSetting::objects() const
{
    return m_ctorNames.join(QStringLiteral(", "));
}
