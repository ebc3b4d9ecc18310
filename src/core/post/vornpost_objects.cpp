/*
 * Gives scripts access to the post's named objects, its global object and its plug-ins. Most calls
 * are handed to the registry or the plug-in manager. The code here adds the link that drops a
 * destroyed object from the registry, and the rules for setting global names.
 */
#include "vornpost.h"

#include <QScriptEngine>

#include "funcwrapper.h"
#include "vornpostenginesetup.h"
#include "vornpostobjectregistry.h"
#include "vornpostplugins.h"

// The post's objects, its global object and the plug-ins its scripts load.

QObject* VornPost::findObject(const QString& name) const
{
    return m_objects->find(name);
}

bool VornPost::isExistObject(QString name)
{
    return m_objects->find(name) != nullptr;
}

QString VornPost::genName(QString prefix)
{
    return m_objects->genName(prefix);
}

void VornPost::insertObject(QString objName, QObject* obj)
{
    if (!m_objects->insertObject(objName, obj))
        return;
    // Disconnecting first leaves a single connection, so an object inserted again is not forgotten
    // twice when it is destroyed.
    disconnect(obj, &QObject::destroyed, this, &VornPost::del);
    connect(obj, &QObject::destroyed, this, &VornPost::del);
}

// When destroyed is emitted, the destructors of the derived classes have already run, so the
// pointer may serve only to find the entry, not to call into the object.
void VornPost::del(QObject* object)
{
    m_objects->forget(object);
}

int VornPost::deleteObject(QScriptValue name1, QScriptValue name2, QScriptValue name3, QScriptValue name4)
{
    int count = 0;
    // Each argument may stand for several objects, so the result is the total deleted over all
    // four.
    for (const QScriptValue& names : {name1, name2, name3, name4})
        count += m_objects->deleteNamed(names);
    return count;
}

bool VornPost::removeObject(QObject* obj)
{
    return m_objects->removeObject(obj);
}

QScriptValue VornPost::setGlobalObject(QScriptValue varName, QScriptValue var)
{
    QScriptEngine* eng = engineOf(varName);
    if (!eng)
        return QScriptValue(false);
    if (!varName.isString())
        throwScript(QScriptValue(tr("ожидается строка")), QScriptContext::SyntaxError);
    QScriptValue global = eng->globalObject();
    // Keeps the global object from becoming a property of itself.
    if (var.strictlyEquals(global))
        return global;
    const QString name = varName.toString();
    // An omitted value removes the name. An explicit undefined is still a valid value and is
    // stored like any other.
    if (!var.isValid()) {
        // Explicit flags replace the fixed property, which a plain removal
        // would leave in place.
        global.setProperty(name, eng->undefinedValue(), QScriptValue::PropertyFlags());
        global.setProperty(name, QScriptValue());
        return global;
    }
    global.setProperty(name, var, FuncWrapper::s_hiddenConst);
    return global;
}

QScriptValue VornPost::globalObject()
{
    return engine ? m_engineSetup->globalObject() : QScriptValue();
}

QScriptValue VornPost::loadPlugin(QScriptValue varPluginName)
{
    return m_plugins->loadPlugin(varPluginName);
}

bool VornPost::unloadPlugin(QString pluginName)
{
    return m_plugins->unloadPlugin(pluginName);
}

bool VornPost::isLoadedPlugin(QString pluginName)
{
    return m_plugins->isLoadedPlugin(pluginName);
}

void VornPost::deletePluginObjects(QString pluginName)
{
    m_plugins->deletePluginObjects(pluginName);
}
