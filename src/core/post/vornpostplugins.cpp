/*
 * Loads plug-ins through the post's host, makes their objects usable from scripts and undoes this
 * on unloading. loadPlugin passes a call from another thread to the main one, where the host
 * supplies the object, wrapAndInstall exposes it to the calling engine and the name is noted.
 * Unloading depends on order: the plug-in object must still exist to say which classes it made, so
 * their objects and constructors go before the host is asked to unload.
 */
#include "vornpostplugins.h"

#include <QDir>
#include <QScriptEngine>
#include <QThread>

#include "funcwrapper.h"
#include "vornlog.h"
#include "vornnestingguard.h"
#include "vornpostcontext.h"
#include "vornposthost.h"
#include "vornpostobjectregistry.h"
#include "vornversion.h"
#include "vornxmlextendableobject.h"

namespace {

// Used only in the message about a missing plug-in, where it is resolved against the current
// directory.
const char kPluginDir[] = "../" VORN_PLUGIN_SUBDIR;

bool inMainThread()
{
    QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

} // namespace

VornPostPlugins::VornPostPlugins(const VornPostContext& context, VornPostObjectRegistry& objects)
    : m_context(context)
    , m_objects(objects)
{
}

QScriptValue VornPostPlugins::wrapAndInstall(QScriptEngine* engine, QObject* plugin, const QString& name)
{
    // With Qt ownership the garbage collector does not delete the plug-in when a script drops the
    // wrapper, since the object belongs to the host's side. The flags hide its children and
    // deleteLater from scripts.
    QScriptValue wrapper = engine->newQObject(plugin, QScriptEngine::QtOwnership,
                                              QScriptEngine::ExcludeChildObjects | QScriptEngine::ExcludeDeleteLater);
    wrapper.setProperty(QStringLiteral("mapName"), name, FuncWrapper::s_hiddenConst);
    wrapper.setProperty(QStringLiteral("toString"), engine->newFunction(FuncWrapper::js_toString, 0),
                        FuncWrapper::s_hiddenConst);
    VornNestingGuard::guardMethods(engine, wrapper);
    // Read only after guardMethods has gone over the wrapper, so the call uses what that left
    // there. A plug-in without install is still wrapped and returned.
    QScriptValue install = wrapper.property(QStringLiteral("install"));
    if (install.isFunction())
        install.call(wrapper, QScriptValueList{engine->globalObject().property(QStringLiteral("scriptEngine"))});
    return wrapper;
}

QScriptValue VornPostPlugins::loadPlugin(const QScriptValue& varPluginName)
{
    // The failures differ for the script: false without an engine, a SyntaxError for an argument
    // that is no string, null when the plug-in is missing or gives no object.
    QScriptEngine* engine = m_context.engineOf(varPluginName);
    if (!engine)
        return QScriptValue(false);
    if (!varPluginName.isString())
        return m_context.throwScript(QScriptValue(tr("ожидается строка")), QScriptContext::SyntaxError);
    const QString name = varPluginName.toString();
    const QString vornName = QStringLiteral("Vorn") + name;
    VornPostHost* host = m_context.host();
    if (!host || !host->pluginExist(name)) {
        VLOG_FROM(&m_context.object, __FILE__, "loadPlugin",
                  tr("плагин %1 не найден в каталоге %2").arg(vornName, QDir(QLatin1String(kPluginDir)).absolutePath()),
                  LogFailure);
        return QScriptValue(QScriptValue::NullValue);
    }
    // A script thread's engine has the plug-in loaded and wrapped in the
    // main thread, where plug-in objects live.
    if (!inMainThread()) {
        // The calling thread waits until the main thread is done; from the main thread itself this
        // would deadlock, hence the test above. The script gets only whether the call was
        // delivered, not the wrapper.
        const bool invoked = QMetaObject::invokeMethod(&m_context.object, "loadPlugin", Qt::BlockingQueuedConnection,
                                                       Q_ARG(QScriptValue, varPluginName));
        return QScriptValue(invoked);
    }
    // Must be asked before loading, since afterwards a new plug-in could not be told from one
    // already in use.
    const bool already = host->pluginObject(name) != nullptr;
    QObject* plugin = host->loadPlugin(name);
    if (!plugin) {
        VLOG_FROM(&m_context.object, __FILE__, "loadPlugin",
                  tr("%1: Нет объекта плагина для добавления его в %2").arg(vornName, m_context.object.objectName()), LogFailure);
        return QScriptValue(QScriptValue::NullValue);
    }
    const QScriptValue wrapper = wrapAndInstall(engine, plugin, name);
    // Each name is kept once however often it is loaded, so unloading needs to remove only one
    // entry.
    if (!m_plugins.contains(name))
        m_plugins << name;
    VLOG_FROM(&m_context.object, __FILE__, "loadPlugin",
              tr("%1 плагин %2  тип объекта %3")
                  .arg(already ? tr("используется") : tr("загружен"), vornName,
                       QLatin1String(plugin->metaObject()->className())),
              LogWarning);
    return wrapper;
}

bool VornPostPlugins::unloadPlugin(const QString& pluginName)
{
    // The post forgets the name even when there is no host or the host fails to unload; the result
    // tells only what the host did.
    m_plugins.removeOne(pluginName);
    deletePluginObjects(pluginName);
    VornPostHost* host = m_context.host();
    return host && host->unloadPlugin(pluginName);
}

void VornPostPlugins::deletePluginObjects(const QString& pluginName)
{
    VornPostHost* host = m_context.host();
    QObject* plugin = host ? host->pluginObject(pluginName) : nullptr;
    if (!plugin)
        return;
    // The plug-in names its classes in one string: "TestThing, ,Other" gives "TestThing" and
    // "Other". Without a callable objects method the string stays empty and nothing is deleted.
    QString listed;
    QMetaObject::invokeMethod(plugin, "objects", Qt::DirectConnection, Q_RETURN_ARG(QString, listed));
    QStringList classNames;
    for (const QString& part : listed.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (!part.trimmed().isEmpty())
            classNames << part.trimmed();
    }
    if (classNames.isEmpty())
        return;
    m_objects.deleteClassObjects(classNames);
    QScriptEngine* engine = m_context.engine.data();
    if (!engine)
        return;
    QScriptValue global = engine->globalObject();
    // Explicit flags: a read-only constructor ignores a plain assignment.
    for (const QString& className : classNames) {
        // Names the engine does not have are skipped, so no new undefined globals appear.
        if (global.property(className).isValid())
            global.setProperty(className, engine->undefinedValue(), global.propertyFlags(className));
    }
}
