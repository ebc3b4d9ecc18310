#include "vornpluginloader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QPluginLoader>

#include <cerrno>

#include <dlfcn.h>

#include "vorndesktophooks.h"
#include "vornplugininterface.h"
#include "vornpost.h"
#include "vornpostregistry.h"
#include "vornprocess.h"
#include "vornserverlog.h"
#include "vorntextfunctions.h"
#include "vornversion.h"

namespace {

// Plug-ins and their libraries are never dlclose()d: objects they made may
// outlive them. Libraries export their symbols to the ones loaded after them;
// plug-ins do not, since each carries its own copy of the same classes.
constexpr QLibrary::LoadHints kLibraryHints = QLibrary::ExportExternalSymbolsHint | QLibrary::PreventUnloadHint;
constexpr QLibrary::LoadHints kPluginHints = QLibrary::PreventUnloadHint;
// Search lines name the file; from this level on the whole path.
constexpr int kPathLevel = 6;
constexpr int kLoadedLevel = 2;
constexpr int kLibraryLevel = 4;
// Stays loaded once loaded: its windows keep running code of the library.
const char kResidentPlugin[] = "PluginWebkit";

QString displayName(const QString& name)
{
    return QStringLiteral("Vorn") + name;
}

// The file whose code or data holds the address; empty when none does.
QString fileHolding(const void* address)
{
    Dl_info info;
    if (!dladdr(address, &info) || !info.dli_fname)
        return QString();
    return QFileInfo(QFile::decodeName(info.dli_fname)).canonicalFilePath();
}

} // namespace

VornPluginLoader::VornPluginLoader(QObject* owner, VornPostRegistry& posts)
    : m_owner(owner), m_posts(posts)
{
}

QString VornPluginLoader::pluginDir()
{
    return QDir::cleanPath(VornProcess::programDir().absoluteFilePath(QStringLiteral("../" VORN_PLUGIN_SUBDIR)));
}

QString VornPluginLoader::pluginFile(const QString& name)
{
    return pluginDir() + QStringLiteral("/lib") + displayName(name) + QStringLiteral(".so");
}

QString VornPluginLoader::nameForLog(const QString& name, const QString& path) const
{
    return logPasses(kPathLevel) ? path : name;
}

bool VornPluginLoader::exists(const QString& name) const
{
    VLOG_OWNER(tr("поиск плагина %1").arg(name), kPathLevel);
    const QString path = pluginFile(name);
    if (QFileInfo::exists(path)) {
        VLOG_OWNER(tr("найден плагин %1").arg(path), kPathLevel);
        return true;
    }
    VLOG_OWNER(tr("не найден плагин %1").arg(nameForLog(displayName(name), path)), -1);
    return false;
}

QObject* VornPluginLoader::load(const QString& name, bool* loaded)
{
    const auto known = m_plugins.constFind(name);
    if (known != m_plugins.constEnd()) {
        if (loaded)
            *loaded = true;
        return known->object.data();
    }
    if (loaded)
        *loaded = false;
    const QFileInfo file(pluginFile(name));
    if (!file.exists()) {
        VLOG_OWNER(tr("не найден плагин %1").arg(nameForLog(file.fileName(), file.absoluteFilePath())), -1);
        return nullptr;
    }
    const Record record = open(name, file);
    QObject* global = record.object.data();
    if (!global)
        return nullptr;
    global->setParent(record.loader.data());
    VLOG_OWNER(tr("загружен плагин %1 с объектом %2").arg(displayName(name), global->objectName()), kLoadedLevel);
    QObject::connect(global, SIGNAL(s_msg(const char*,int,const char*,QString,int)), m_owner,
                     SLOT(plugin_msg(const char*,int,const char*,QString,int)), Qt::UniqueConnection);
    m_plugins.insert(name, record);
    if (loaded)
        *loaded = true;
    return global;
}

VornPluginLoader::Record VornPluginLoader::open(const QString& name, const QFileInfo& file)
{
    auto* loader = new QPluginLoader(file.absoluteFilePath(), m_owner);
    loader->setObjectName(QStringLiteral("loader") + name);
    loader->setLoadHints(kPluginHints);
    QObject* instance = loader->load() ? loader->instance() : nullptr;
    if (!instance) {
        const int error = errno;
        VLOG_OWNER(tr("ошибка загрузки плагина %1").arg(nameForLog(displayName(name), file.absoluteFilePath())), -1);
        VLOG_OWNER(tr("ошибка '%1'").arg(VornTextFunctions::lastErrorString(error)), -1);
        VLOG_OWNER(tr("ошибка '%1'").arg(loader->errorString()), -1);
        delete loader;
        return Record();
    }
    auto* contract = qobject_cast<VornPluginInterface*>(instance);
    if (!contract) {
        VLOG_OWNER(tr("ошибка приведения к VornPluginInterface* плагина %1").arg(displayName(name)), -1);
        VLOG_OWNER(tr("необходим плагин %1 v.'%2'").arg(displayName(name), QLatin1String(VORN_PLUGIN_IID)), -1);
        return refuse(loader, instance);
    }
    QObject* global = contract->globalObject();
    if (!global) {
        VLOG_OWNER(tr("плагин %1 не возвратил объект плагина").arg(displayName(name)), -1);
        return refuse(loader, nullptr);
    }
    if (!isOwnObject(name, file, global))
        return refuse(loader, nullptr);
    return Record{loader, contract, global};
}

// A file bound to another plug-in's copy of the contract class hands out that
// plug-in's object: the object's class must come from the file just loaded.
bool VornPluginLoader::isOwnObject(const QString& name, const QFileInfo& file, const QObject* global) const
{
    const QString classFile = fileHolding(global->metaObject());
    if (classFile == file.canonicalFilePath())
        return true;
    VLOG_OWNER(tr("плагин %1 возвратил объект %2 из другого файла %3")
                   .arg(displayName(name), global->objectName(), classFile),
               -1);
    return false;
}

// The object stays: it is the refused file's own, or not the file's at all.
VornPluginLoader::Record VornPluginLoader::refuse(QPluginLoader* loader, QObject* instance)
{
    delete instance;
    loader->unload();
    delete loader;
    return Record();
}

QObject* VornPluginLoader::object(const QString& name) const
{
    return m_plugins.value(name).object.data();
}

VornPluginInterface* VornPluginLoader::pluginInterface(const QString& name) const
{
    return m_plugins.value(name).pluginInterface;
}

QString VornPluginLoader::fileName(const QString& name) const
{
    const QPluginLoader* loader = m_plugins.value(name).loader.data();
    return loader ? loader->fileName() : QString();
}

// Posts answer by name: a post that cannot say is taken as not using it.
bool VornPluginLoader::usedByPosts(const QString& name)
{
    bool used = false;
    m_posts.forEachLive(VornPostRegistry::Order::Forward, [&](VornPost* post) {
        bool loaded = false;
        QMetaObject::invokeMethod(post, "isLoadedPlugin", Qt::DirectConnection, Q_RETURN_ARG(bool, loaded),
                                  Q_ARG(QString, name));
        used = loaded;
        return !used;
    });
    return used;
}

void VornPluginLoader::deleteObjectsInPosts(const QString& name)
{
    m_posts.forEachLive(VornPostRegistry::Order::Forward, [&name](VornPost* post) {
        QMetaObject::invokeMethod(post, "deletePluginObjects", Qt::DirectConnection, Q_ARG(QString, name));
        return true;
    });
}

bool VornPluginLoader::unload(const QString& name)
{
    // The desktop services hold the UI driver's library open as well.
    const VornDesktopHooks& desktop = VornDesktopHooks::installed();
    if (name == QLatin1String("PluginExtUi") && desktop.unload)
        desktop.unload();
    if (usedByPosts(name))
        return false;
    if (!m_plugins.contains(name)) {
        VLOG_OWNER(tr("плагин %1 не найден").arg(name), -1);
        return false;
    }
    deleteObjectsInPosts(name);
    if (name == QLatin1String(kResidentPlugin))
        return true;
    const Record record = m_plugins.take(name);
    QPluginLoader* loader = record.loader.data();
    release(record.object.data());
    if (!loader)
        return true;
    VLOG_OWNER(tr("выгрузка %1").arg(name), kLoadedLevel);
    const bool unloaded = loader->unload();
    if (!unloaded)
        VLOG_OWNER(tr("ошибка выгрузки плагина %1").arg(name), -1);
    loader->deleteLater();
    return unloaded;
}

// The library stays mapped (prevent-unload) and made its global object once,
// when it was first loaded: deleting the object would leave a later load of
// the same plug-in, by this server or the next one, without an object.
void VornPluginLoader::release(QObject* global)
{
    if (!global)
        return;
    QObject::disconnect(global, nullptr, m_owner, nullptr);
    QObject::disconnect(m_owner, nullptr, global, nullptr);
    global->setParent(nullptr);
}

void VornPluginLoader::unloadAll()
{
    const QMap<QString, Record> plugins = m_plugins;
    m_plugins.clear();
    for (const Record& record : plugins) {
        release(record.object.data());
        if (QPluginLoader* loader = record.loader.data()) {
            loader->unload();
            delete loader;
        }
    }
}

bool VornPluginLoader::loadLibrary(const QString& file)
{
    if (m_libraries.contains(file))
        return true;
    auto* library = new QLibrary(file, m_owner);
    const QString base =
        QString(library->fileName()).replace(QLatin1Char('\\'), QLatin1Char('/')).section(QLatin1Char('/'), -1);
    library->setObjectName(QStringLiteral("qLibrary_") + base.toLower());
    library->setLoadHints(kLibraryHints);
    if (!library->load()) {
        const int error = errno;
        VLOG_OWNER(tr("библиотека %1 не загружена").arg(file)
                       + QStringLiteral(": %1").arg(VornTextFunctions::lastErrorString(error)),
                   0);
        delete library;
        return false;
    }
    m_libraries.insert(file, library);
    VLOG_OWNER(tr("загружена библиотека %1").arg(file), kLibraryLevel);
    return true;
}
