#ifndef VORNPLUGINLOADER_H
#define VORNPLUGINLOADER_H

#include <QCoreApplication>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>

class QFileInfo;
class QLibrary;
class QObject;
class QPluginLoader;
class VornPluginInterface;
class VornPostRegistry;

// The plug-ins the posts asked for, one record per plug-in name for the
// life of the server, and the plain shared libraries plug-ins load through
// the server's loadLib. Loaders, libraries and global objects are children
// of the owner (the server) and of the loaders.
class VornPluginLoader
{
    Q_DECLARE_TR_FUNCTIONS(VornServer)
public:
    VornPluginLoader(QObject* owner, VornPostRegistry& posts);

    // "../plugins/<build tag>" against the program directory.
    static QString pluginDir();
    // "libVorn<name>.so" in the plug-in directory.
    static QString pluginFile(const QString& name);

    bool exists(const QString& name) const;
    // The plug-in's global object, null when it cannot be loaded; loaded
    // tells whether the plug-in is loaded after the call.
    QObject* load(const QString& name, bool* loaded = nullptr);
    QObject* object(const QString& name) const;
    VornPluginInterface* pluginInterface(const QString& name) const;
    QStringList names() const { return m_plugins.keys(); }
    bool isLoaded(const QString& name) const { return m_plugins.contains(name); }
    QString fileName(const QString& name) const;
    // False while a post still uses the plug-in.
    bool unload(const QString& name);
    // At the end of the server: every plug-in, whatever the posts say.
    void unloadAll();

    // Loads a shared library once per file text; libraries stay loaded.
    bool loadLibrary(const QString& file);

private:
    struct Record
    {
        QPointer<QPluginLoader> loader;
        VornPluginInterface* pluginInterface = nullptr;
        QPointer<QObject> object;
    };

    QString nameForLog(const QString& name, const QString& path) const;
    // The loader, interface and global object of a file that keeps to the
    // contract; an empty record, with the reason logged, otherwise.
    Record open(const QString& name, const QFileInfo& file);
    bool isOwnObject(const QString& name, const QFileInfo& file, const QObject* global) const;
    Record refuse(QPluginLoader* loader, QObject* instance);
    void release(QObject* global);
    bool usedByPosts(const QString& name);
    void deleteObjectsInPosts(const QString& name);

    QObject* m_owner;
    VornPostRegistry& m_posts;
    QMap<QString, Record> m_plugins;
    QMap<QString, QLibrary*> m_libraries;
};

#endif
