// The server's script functions over its plug-in loader: each hands the call
// to the collaborator that does the work.

#include "vornserver.h"
#include "vornserver_p.h"

#include "vorndesktophooks.h"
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
    // The desktop services hold the UI driver's library open as well.
    const VornDesktopHooks& desktop = VornDesktopHooks::installed();
    if (pluginName == QLatin1String("PluginExtUi") && desktop.unload)
        desktop.unload();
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

void VornServer::slotTimerOneSecond()
{
    clearLongNotUseCookies();
}

void VornServer::clearLongNotUseCookies()
{
    d->cookies.clearLongNotUseCookies();
}

void VornServer::clearVars()
{
    d->cookies.clearVars();
}

QString VornServer::generateCookie()
{
    return d->cookies.generateCookie();
}

void VornServer::deleteCookie(const QString& key)
{
    d->cookies.deleteCookie(key);
}

QVariant VornServer::getCookie(const QString& key)
{
    return d->cookies.getCookie(key);
}

QVariant VornServer::getCookieObj(const QString& key)
{
    return d->cookies.getCookieObj(key);
}

QVariant VornServer::getCookieCreateTime(const QString& key)
{
    return d->cookies.getCookieCreateTime(key);
}

void VornServer::setCookie(const QString& key, const QVariant& data)
{
    d->cookies.setCookie(key, data);
}

bool VornServer::reNameCookie(const QString& key, const QString& newName)
{
    return d->cookies.reNameCookie(key, newName);
}

bool VornServer::isVarExist(const QString& key)
{
    return d->cookies.isVarExist(key);
}

void VornServer::deleteVar(const QString& key)
{
    d->cookies.deleteVar(key);
}

QVariant VornServer::getVar(const QString& key)
{
    return d->cookies.getVar(key);
}

QVariant VornServer::getVarObj(const QString& key)
{
    return d->cookies.getVarObj(key);
}

QVariant VornServer::getVarCreateTime(const QString& key)
{
    return d->cookies.getVarCreateTime(key);
}

void VornServer::setVar(const QString& key, const QVariant& data)
{
    d->cookies.setVar(key, data);
}

bool VornServer::reNameVar(const QString& key, const QString& newName)
{
    return d->cookies.reNameVar(key, newName);
}

// The HTTPS port wins: it names the folder of the host's cookies.
quint16 VornServer::cookiePort() const
{
    return d->listeners.httpsPort() != 0 ? d->listeners.httpsPort() : d->listeners.httpPort();
}

// A listener on another port than the one asked for belongs to no store.
void VornServer::_saveCookies()
{
    if (d->listeners.httpPortChosen())
        return;
    d->cookieFiles.setPasswordPrefix(cookiePasswordPrefix());
    d->cookieFiles.save(cookiePort());
}

void VornServer::_loadCookies()
{
    if (d->listeners.httpPortChosen())
        return;
    d->cookieFiles.setPasswordPrefix(cookiePasswordPrefix());
    d->cookieFiles.load(cookiePort());
}

QVariant VornServer::info(const QString& ask, QObject* obj)
{
    return d->info.answer(ask, obj);
}

QVariant VornServer::describeSerialPort(const QSerialPortInfo& port)
{
    return VornInfoQueries::serialPortMap(port);
}

QString VornServer::commandChannelPath() const
{
    return d->channel ? d->channel->socketPath() : QString();
}

void VornServer::pipe_c_in(const QVariant& var)
{
    if (d->commandClient)
        d->commandClient->answerArrived(var, sender());
}

void VornServer::pipe_c_ds()
{
    if (d->commandClient)
        d->commandClient->disconnected(sender());
}

void VornServer::pipe_c_er(QLocalSocket::LocalSocketError error)
{
    if (d->commandClient)
        d->commandClient->failed(error);
}

// The prefix of the cookie files' passwords is a setting, so that an
// installation can make its files its own.
QString VornServer::cookiePasswordPrefix() const
{
    const QString prefix = d->config.configAttribute(VornConfigDom::namePath({QStringLiteral("cookiePswPrefix")}));
    return prefix.isEmpty() ? QLatin1String(VornCookieFiles::kDefaultPrefix) : prefix;
}
