/*
 * Puts the Fptr10 constructor into a script engine: install() passes the engine it gets from
 * installEngine() to the wrapper, while the constructor's name joins a sorted list that objects()
 * returns as text.
 */
#include "plugin_kkm.h"

#include <QScriptEngine>

#include "vornfptr10wrapper.h"

PluginKKM::PluginKKM(QObject* parent, QScriptEngine* engine)
    : Plugin_base(parent, engine)
{
    setObjectName(QStringLiteral("pluginKKM"));
    const QString className = QStringLiteral("Fptr10");
    if (!m_ctorNames.contains(className))
        m_ctorNames << className;
    m_ctorNames.sort(Qt::CaseSensitive);
}

QScriptValue PluginKKM::install(const QScriptValue& obj)
{
    QScriptEngine* engine = installEngine(obj);
    // Without an engine nothing is registered and the caller gets false.
    if (!engine)
        return QScriptValue(false);
    VornFptr10Wrapper::registerWrapper(engine);
    return engine->currentContext()->thisObject();
}

QString PluginKKM::objects() const
{
    return m_ctorNames.join(QStringLiteral(", "));
}
