/*
 * Creates web view windows for a script engine passed in by the script and makes them reachable
 * from it. newBrowser() checks the engine and the application type before it builds a window, and
 * each refusal is logged and returns an invalid value. The list of windows is shared by creation,
 * the destroyed handler and the destructor.
 */
#include "plugin_webkit.h"

#include <QApplication>
#include <QScriptEngine>

#include "vorn_webview.h"
#include "vornscriptobjects.h"

PluginWebkit::PluginWebkit(QObject* parent, QScriptEngine* engine)
    : Plugin_base(parent, engine)
{
    setObjectName(QStringLiteral("pluginWebkit"));
}

PluginWebkit::~PluginWebkit()
{
    // Deleting a window fires sl_destroyed(), which edits m_windows. Iterating over a copy keeps
    // that from changing the list under the loop.
    const QList<QObject*> windows = m_windows;
    m_windows.clear();
    qDeleteAll(windows);
}

QScriptValue PluginWebkit::newBrowser(QObject* obj)
{
    PLUGIN_MSG(QStringLiteral("newBrowser"), LogWarning);
    auto* engine = qobject_cast<QScriptEngine*>(obj);
    if (!engine) {
        PLUGIN_MSG(tr("вызвать можно только как %1").arg(QStringLiteral("newBrowser(scriptEngine)")), LogError);
        return QScriptValue();
    }
    if (!hasWidgets()) {
        PLUGIN_MSG(tr("окна браузера есть только в настольной редакции (VornGui): нет QApplication"), LogFailure);
        return QScriptValue();
    }
    auto* window = new VORN_WebView(nullptr, engine);
    m_windows << window;
    connect(window, &QObject::destroyed, this, &PluginWebkit::sl_destroyed);
    // With QtOwnership the script's garbage collector does not delete the window when the wrapper
    // goes; the plug-in's destructor deletes those still open.
    const QScriptValue wrapper = engine->newQObject(window, QScriptEngine::QtOwnership, QScriptEngine::ExcludeChildObjects);
    const QString className = QLatin1String(window->metaObject()->className());
    window->setObjectName(QStringLiteral("%1_%2").arg(className.toLower()).arg(m_windows.size()));
    insertObjectToPost(engine, window);
    PLUGIN_MSG(tr("в %1 добавлен %2").arg(engine->objectName(), className), LogWarning);
    return wrapper;
}

QScriptValue PluginWebkit::newBrowser()
{
    // The null argument fails the engine cast, so this form just logs the usage message.
    return newBrowser(nullptr);
}

// Widgets need the desktop edition's application object: the console
// edition gets a refusal instead of a crash.
bool PluginWebkit::hasWidgets()
{
    return qobject_cast<const QApplication*>(QCoreApplication::instance()) != nullptr;
}

void PluginWebkit::sl_destroyed(QObject* obj)
{
    // The object is already in its QObject destructor, so the pointer is only compared, not used.
    m_windows.removeOne(obj);
}
