/*
 * Registers the QrCode constructor in a script engine and runs a small setup script that adds
 * missing bitmap types when the server has a GUI. install() is the entry: it checks the engine,
 * registers the constructor, then runs the script with the debugger agent detached. Errors of the
 * setup script are discarded, so they don't undo the registration.
 */
#include "plugin_qrcode.h"

#include <QScriptEngine>
#include <QScriptEngineAgent>

#include "vornqrcode.h"
#include "vornscriptobjects.h"

namespace {

// Quiet while it installs: post.install logs each type at the host's level.
const char kSetupScript[] =
    "(function () {\n"
    "  var threshold = server.logTrsh;\n"
    "  server.logTrsh = 0;\n"
    "  try {\n"
    "    if (server.gui) {\n"
    "      var names = 'QBitmap,QIcon,QImage,QPixmap'.split(',');\n"
    "      for (var i = 0; i < names.length; ++i)\n"
    "        if (!(names[i] in __ROOT__))\n"
    "          post.install(names[i]);\n"
    "    }\n"
    "  } finally {\n"
    "    server.logTrsh = threshold;\n"
    "  }\n"
    "})();\n";

QScriptValue constructQrCode(QScriptContext* context, QScriptEngine* engine)
{
    return vornConstructScriptObject<VornQrCode>(context, engine);
}

} // namespace

PluginQrCode::PluginQrCode(QObject* parent, QScriptEngine* engine)
    : Plugin_base(parent, engine)
{
    setObjectName(QStringLiteral("pluginQrCode"));
    // objects() reports this list, so it must name the constructors that install() registers.
    m_ctorNames << QStringLiteral("QrCode");
}

QScriptValue PluginQrCode::install(QObject* obj)
{
    // A null pointer or an object of another class both give null here and end in the logged
    // refusal.
    auto* engine = qobject_cast<QScriptEngine*>(obj);
    if (!engine) {
        emit s_msg("plugins/PluginQrCode/src/vornplugin_qrcode", 56, "install",
                   Plugin_base::tr("вызвать можно только как install(scriptEngine)  - отмена"), -1);
        return QScriptValue(false);
    }
    vornRegisterConstructor(engine, QStringLiteral("QrCode"), constructQrCode);
    runSetupScript(engine);
    return engine->currentContext()->thisObject();
}

void PluginQrCode::runSetupScript(QScriptEngine* engine)
{
    // A debugger must not stop in code the user did not write.
    QScriptEngineAgent* agent = engine->agent();
    // Removing an agent this way doesn't destroy it, so the saved pointer can be installed again
    // below.
    engine->setAgent(nullptr);
    engine->evaluate(QLatin1String(kSetupScript), QStringLiteral("PluginQrCode_helper.js"), 1);
    engine->clearExceptions();
    engine->setAgent(agent);
}

QString PluginQrCode::objects() const
{
    return m_ctorNames.join(QStringLiteral(", "));
}
