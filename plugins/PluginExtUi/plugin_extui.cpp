/*
 * Prepares a script engine for external forms: install() registers the VORNUiExt wrapper and then
 * runs a helper script that has the post install the value types. The helper relies on the globals
 * server, post and __ROOT__, so they have to exist in the engine before install() is called.
 */
#include "plugin_extui.h"

#include <QScriptEngine>
#include <QScriptEngineAgent>

#include "vornuiextwrapper.h"

namespace {

// The value types of geometries and addresses, installed where missing,
// with the host's install messages kept out of the log.
const char kSetupScript[] = "(function(){\n"
                            "var s=server.logTrsh,\n"
                            " f='QUrl,QRect,QPoint,QSize'.split(','),\n"
                            " i=function(f){if(!__ROOT__[f])post.install(f)};\n"
                            " server.logTrsh=0;\n"
                            " try{while(f.length)i(f.shift());}\n"
                            " finally{server.logTrsh=s;}\n"
                            " s=f=i=undefined;\n"
                            "})();";

} // namespace

Plugin_ExtUi::Plugin_ExtUi(QObject* parent, QScriptEngine* engine)
    : Plugin_base(parent, engine)
{
    setObjectName(QStringLiteral("plugin_ExtUi"));
    const QString className = QStringLiteral("VORNUiExt");
    // The check keeps objects() from listing the name twice.
    if (!m_ctorNames.contains(className))
        m_ctorNames << className;
    m_ctorNames.sort(Qt::CaseSensitive);
}

QScriptValue Plugin_ExtUi::install(QObject* obj)
{
    auto* engine = qobject_cast<QScriptEngine*>(obj);
    if (!engine) {
        emit s_msg(__FILE__, __LINE__, "install", tr("вызвать можно только как install(scriptEngine)  - отмена"), -1);
        return QScriptValue(false);
    }
    VORNUiExtWrapper::registerWrapper(engine);
    runSetupScript(engine);
    // Returning the caller's this lets a script chain further calls.
    return engine->currentContext()->thisObject();
}

void Plugin_ExtUi::runSetupScript(QScriptEngine* engine) const
{
    // A debugger must not stop in code the user did not write.
    QScriptEngineAgent* agent = engine->agent();
    engine->setAgent(nullptr);
    engine->evaluate(QLatin1String(kSetupScript), QLatin1String(metaObject()->className()) + QLatin1String("_helper.js"),
                     1);
    // An exception from the helper would otherwise stay pending in the engine, so it is dropped
    // here; types the loop had not reached then stay uninstalled.
    engine->clearExceptions();
    engine->setAgent(agent);
}

QString Plugin_ExtUi::objects() const
{
    return m_ctorNames.join(QStringLiteral(", "));
}
