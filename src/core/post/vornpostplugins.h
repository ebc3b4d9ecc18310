#ifndef VORNPOSTPLUGINS_H
#define VORNPOSTPLUGINS_H

#include <QCoreApplication>
#include <QScriptValue>
#include <QStringList>

class VornPostObjectRegistry;
struct VornPostContext;

// The plug-ins a post's scripts loaded: each is loaded once by the server,
// wrapped for the calling engine, and its install sets its constructors
// there. Unloading deletes the plug-in's objects in the post and its
// constructors in the engine first.
class VornPostPlugins
{
    Q_DECLARE_TR_FUNCTIONS(VornPost)

public:
    VornPostPlugins(const VornPostContext& context, VornPostObjectRegistry& objects);

    QScriptValue loadPlugin(const QScriptValue& varPluginName);
    bool unloadPlugin(const QString& pluginName);
    bool isLoadedPlugin(const QString& pluginName) const { return m_plugins.contains(pluginName); }
    void deletePluginObjects(const QString& pluginName);

private:
    QScriptValue wrapAndInstall(QScriptEngine* engine, QObject* plugin, const QString& name);

    const VornPostContext& m_context;
    VornPostObjectRegistry& m_objects;
    QStringList m_plugins;
};

#endif
