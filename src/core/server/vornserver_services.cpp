// The server's script functions over its plug-in loader: each hands the call
// to the collaborator that does the work.

#include "vornserver.h"
#include "vornserver_p.h"

#include "vornlog.h"

bool VornServer::pluginExist(const QString& pluginName)
{
    return d->plugins.exists(pluginName);
}

QObject* VornServer::loadPlugin(const QString& pluginName, bool* loaded)
{
    return d->plugins.load(pluginName, loaded);
}

QObject* VornServer::pluginObject(const QString& pluginName)
{
    return d->plugins.object(pluginName);
}

bool VornServer::unloadPlugin(const QString& pluginName)
{
    return d->plugins.unload(pluginName);
}

VornPluginInterface* VornServer::pluginInterface(const QString& pluginName)
{
    return d->plugins.pluginInterface(pluginName);
}

QStringList VornServer::loadedPlugins()
{
    return d->plugins.names();
}

bool VornServer::isLoadedPlugin(const QString& pluginName)
{
    return d->plugins.isLoaded(pluginName);
}

bool VornServer::loadLib(const QString& file)
{
    return d->plugins.loadLibrary(file);
}

// Every plug-in object's s_msg ends here: its level decides as for any line.
void VornServer::plugin_msg(const char* file, int line, const char* function, const QString& text, int level)
{
    if (logPasses(level))
        logMsg(sender(), file, line, function, text, level, true);
}
