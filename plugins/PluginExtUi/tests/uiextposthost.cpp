/*
 * Starts a script post, installs the plug-in in its engine and runs a driver script there,
 * stopping early if the post or the plug-in is not available.
 */
#include "uiextposthost.h"

#include <QScriptEngine>

#include "vornlog.h"

namespace {

const char kDriverScript[] =
    "var heard = [];\n"
    "var ui = new VORNUiExt();\n"
    "ui.resv.connect(function (m) { heard.push(typeof m == 'string' ? m : JSON.stringify(m)); });\n"
    "function heardText() { return heard.join('\\n'); }\n";

} // namespace

bool UiExtPostHost::start()
{
    setLogThreshold(2);
    if (!host.startScriptPost(QStringLiteral("ui"), QByteArray(PostHost::kScriptHelpers)))
        return false;
    QScriptEngine* engine = host.engine();
    if (!host.plugin(QStringLiteral("PluginExtUi")))
        return false;
    host.installPlugin(QStringLiteral("PluginExtUi"), engine,
                       engine->globalObject().property(QStringLiteral("scriptEngine")), QStringLiteral("uiPlugin"));
    // The script calls the VORNUiExt constructor, so it can run only once the plug-in is
    // installed.
    host.run(QLatin1String(kDriverScript));
    host.markLog();
    return !engine->hasUncaughtException();
}
